// LecturaPendiente - the read buffer of a stream reader (the local reader
// and the record host reader): the bytes read and not yet consumed stay at
// its front, each read appends behind them, and consumed units are dropped
// from the front.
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

  unsigned char* datos() { return buffer_.get(); }
  const unsigned char* datos() const { return buffer_.get(); }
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
  size_t pendiente_ = 0;
};
