// REG_ReadFix - the header-then-body read of the fixed-record connections: a
// 20-byte header, the total length derived from it (agent/proto/unidad.h,
// longitud_fix), then the rest of the unit.
#pragma once

#include <ace/Time_Value.h>
#include <ace/os_include/sys/os_types.h>

#include <cstddef>
#include <memory>

// Room the caller's buffer needs.
constexpr int REG_FIX_MAX = 9993;
// Room for a run of units read by LectorFix::lee_tramo.
constexpr size_t REG_FIX_TRAMO = 65536;
static_assert(REG_FIX_TRAMO >= static_cast<size_t>(REG_FIX_MAX), "a run holds at least one unit");
// Body wait used when TIMEOUT is not positive (seconds).
constexpr int REG_FIX_ESPERA_MINIMA = 1;

// Reads one unit into `buffer`. The header read waits `espera` for each wait
// for data (without limit when null) and is retried after every time-out,
// keeping the header bytes already read; it ends only on data, close, error
// or a process stop request. The body waits `timeout` x 5 seconds (the
// connection's TIMEOUT; 1 second when it is <= 0).
//
// Returns (and stores in `longitud`): the unit's total length (>= 20); 0 when
// the peer closed; -1 when the header gives an invalid length (the header is
// consumed: the connection is lost); otherwise the short count or error value
// of the last socket read. `es_bloque` receives (byte 4 == 1).
int REG_ReadFix(void* buffer, ACE_HANDLE socket, const ACE_Time_Value* espera, bool& es_bloque,
                int& longitud, const char* nombre, int timeout);

// LectorFix - REG_ReadFix over a connection's own read buffer: each socket
// read takes everything pending (up to the buffer's size) and the units are
// then split from it, so units that arrive together cost one read, not two
// per unit. Same results, same log lines, same waits as REG_ReadFix: a wait
// only happens when the buffer holds no more bytes. The bytes a unit does
// not use stay for the next call; one reader per connection.
class LectorFix {
 public:
  static constexpr size_t CAPACIDAD_DEFECTO = 65536;

  explicit LectorFix(ACE_HANDLE socket, size_t capacidad = CAPACIDAD_DEFECTO);
  ~LectorFix();
  LectorFix(const LectorFix&) = delete;
  LectorFix& operator=(const LectorFix&) = delete;

  // As REG_ReadFix on this reader's socket. Without memory for the buffer
  // it reads straight from the socket.
  int lee(void* buffer, const ACE_Time_Value* espera, bool& es_bloque, int& longitud, const char* nombre,
          int timeout);

  // Which units may follow the first one of a run (lee_tramo): all of them,
  // or only plain units after a plain one (a block of records travels alone).
  enum class Tramo { todas, planas };

  // A run of units laid back to back from `destino`: the first as lee()
  // reads it (waits, errors and results alike), then, with no further
  // read or wait, each next unit already whole in the buffer, while it fits
  // in `capacidad` bytes (at least REG_FIX_MAX) and `tramo` admits it. Each
  // unit logs what lee() logs. Returns the run's bytes, or lee()'s result
  // (<= 0) for the first unit; `unidades` receives how many units it holds.
  // With `en_sitio`, a run whose first unit is already whole in this
  // reader's buffer is not copied: *en_sitio receives where the run is (in
  // that buffer, valid until the next read; otherwise `destino`).
  int lee_tramo(unsigned char* destino, size_t capacidad, Tramo tramo, const ACE_Time_Value* espera,
                int& unidades, const char* nombre, int timeout, const unsigned char** en_sitio = nullptr);

  // Bytes already read and not yet handed out.
  size_t pendientes() const { return fin_ - inicio_; }
  // Length of the next unit when it is wholly in the buffer and valid, else
  // 0 (reading it may then wait or fail).
  size_t siguiente_lista() const;

 private:
  // As ACE::recv_n (n, 0 on close, -1 with errno), from the buffer first.
  ssize_t recibe_n(void* destino, size_t n, const ACE_Time_Value* espera, size_t* transferidos);
  // With no whole unit at hand: the bytes of a cut unit move to the front
  // and one read that never waits takes what is pending behind them. A
  // failed read is kept (error_) for recibe_n's next read, so that lee()
  // meets and reports it as it would have.
  void completa_sin_esperar();

  ACE_HANDLE socket_;
  size_t capacidad_;
  std::unique_ptr<unsigned char[]> datos_;
  size_t inicio_ = 0;
  size_t fin_ = 0;
  int error_ = 0;  // errno of a read that failed in completa_sin_esperar
  // completa_sin_esperar found nothing pending: the next read waits first.
  bool nada_pendiente_ = false;
};
