// st_wrk - the process-wide singleton shared by every task of the agent: the
// log, the stop and out-of-window flags and the session key the host reader
// derives from the first reply that asks for enciphering (whether a session's
// host has replied, and with which flag, is the session's own: WriterSesion).
// Settings reach the tasks as AjustesConexion; the configuration store, the
// version line and the parameter dump belong to the start-up (agent/service).
#pragma once

#include <ace/Recursive_Thread_Mutex.h>
#include <ace/Singleton.h>
#include <atomic>
#include <cstdint>

namespace QOR { class qorLog; }

class st_wrk {
 public:
  // The singleton, created on first use and destroyed at process exit.
  static st_wrk* instancia();

  std::atomic<bool> stop_requested{false};
  QOR::qorLog* log = nullptr;
  std::atomic<bool> out_of_hours{false};

  // Session key derived from the host's reply (32 bytes). Published whole:
  // words 1..7 first, then word 0 with release order, so a reader that sees a
  // non-zero first word sees the whole key.
  void publica_clave_sesion(const unsigned char key[32]);
  // Copies the key out; false while it has not been published (first word 0).
  bool clave_sesion(unsigned char out[32]) const;
  void borra_clave_sesion();

  ~st_wrk();

 private:
  friend class ACE_Singleton<st_wrk, ACE_Recursive_Thread_Mutex>;
  st_wrk() = default;
  std::atomic<uint32_t> clave_sesion_[8] = {};
};
