// st_wrk - the process-wide singleton, created on first use and destroyed by
// ACE's object manager at process exit.
#include "agent/config/st_wrk.h"

#include <cstring>

#include "libqor/log/qor_log.h"

using st_wrk_singleton = ACE_Singleton<st_wrk, ACE_Recursive_Thread_Mutex>;

st_wrk* st_wrk::instancia() { return st_wrk_singleton::instance(); }

st_wrk::~st_wrk() {
  if (log) {
    // The closing line has to be written before the log is deleted.
    log->log(0, "CERRANDO LOG");
    delete log;
    log = nullptr;
  }
}

void st_wrk::publica_clave_sesion(const unsigned char key[32]) {
  uint32_t w[8];
  std::memcpy(w, key, 32);
  for (int i = 1; i < 8; ++i) clave_sesion_[i].store(w[i], std::memory_order_relaxed);
  // Pairs with the acquire load in clave_sesion(): whoever reads this value also sees the relaxed
  // stores above.
  clave_sesion_[0].store(w[0], std::memory_order_release);
}

bool st_wrk::clave_sesion(unsigned char out[32]) const {
  uint32_t w[8];
  w[0] = clave_sesion_[0].load(std::memory_order_acquire);
  // Returns with out untouched, so the caller must check the result before using the buffer.
  if (w[0] == 0) return false;
  for (int i = 1; i < 8; ++i) w[i] = clave_sesion_[i].load(std::memory_order_relaxed);
  std::memcpy(out, w, 32);
  return true;
}

void st_wrk::borra_clave_sesion() {
  // Word 0 goes first, so a clave_sesion() call that sees the zero returns before reading the
  // words being cleared.
  clave_sesion_[0].store(0, std::memory_order_release);
  for (int i = 1; i < 8; ++i) clave_sesion_[i].store(0, std::memory_order_relaxed);
}
