// LecturaPendiente - the read buffer of a stream reader (the local reader
// and the record host reader): each read appends behind the bytes read and
// not yet consumed, and consumed units are dropped from the front. Dropping
// moves nothing: the pending bytes are moved to the start of the buffer only
// when a read would not fit behind them, so a reader that consumes a large
// read unit by unit does not copy the rest of it each time.
//
// One read waits for data first (espera_lectura) and then takes everything
// pending in one REGZEV_Read; a heartbeat at the start of what was read is
// dropped there and then, and whatever came with it is kept.
#pragma once

#include <ace/Time_Value.h>
#include <ace/os_include/os_netdb.h>

#include <cstddef>
#include <memory>

class LecturaPendiente {
 public:
  // The outcome of one read.
  struct Lectura {
    int resultado = 0;    // REGZEV_Read's result, or REGZEV_TIMEOUT when the wait timed out
    int leidos = 0;       // bytes added to the pending data (a dropped heartbeat not counted)
    bool latido = false;  // a heartbeat at the start of the read was dropped
  };

  // Allocates `capacidad` bytes (at least REGZEV_MAX_LECTURA). Throws
  // std::bad_alloc on memory exhaustion.
  void reserva(size_t capacidad);
  // Frees the buffer (after a failed reserva, for instance).
  void libera();
  bool reservada() const { return buffer_ != nullptr; }

  // The pending bytes (valid until the next lee or descarta).
  unsigned char* datos() { return buffer_.get() + inicio_; }
  const unsigned char* datos() const { return buffer_.get() + inicio_; }
  size_t pendiente() const { return pendiente_; }
  // True when one more read of REGZEV_MAX_LECTURA bytes still fits.
  bool cabe_lectura() const;
  // Drops `n` bytes from the front.
  void descarta(size_t n);

  // Waits until `handle` is readable (`espera_ms` < 0: without limit), then
  // appends everything pending (REGZEV_Read with the time limit `limite`;
  // `nombre` names the reader in its traces).
  Lectura lee(ACE_HANDLE handle, int espera_ms, const ACE_Time_Value& limite, const char* nombre);

 private:
  std::unique_ptr<unsigned char[]> buffer_;
  size_t capacidad_ = 0;
  size_t inicio_ = 0;  // where the pending bytes start
  size_t pendiente_ = 0;
};
