/*
 * Holds pending bytes as a start and a length in one buffer: lee appends behind them and descarta
 * advances the start. reserva comes first, and cabe_lectura must hold before each lee, which moves
 * bytes to make room but does not check that it suffices.
 */
#include "agent/proto/lectura_pendiente.h"

#include <cstring>

#include "agent/proto/espera_lectura.h"
#include "agent/proto/regzev_read.h"
#include "agent/proto/unidad.h"

void LecturaPendiente::reserva(size_t capacidad) {
  buffer_.reset(new unsigned char[capacidad]);
  capacidad_ = capacidad;
  inicio_ = 0;
  pendiente_ = 0;
}

void LecturaPendiente::libera() {
  buffer_.reset();
  capacidad_ = 0;
  inicio_ = 0;
  pendiente_ = 0;
}

// Space before inicio_ counts as free, since lee can reclaim it by moving the pending bytes.
bool LecturaPendiente::cabe_lectura() const { return pendiente_ + REGZEV_MAX_LECTURA <= capacidad_; }

void LecturaPendiente::descarta(size_t n) {
  if (n < pendiente_) {
    inicio_ += n;
    pendiente_ -= n;
  } else {
    inicio_ = 0;
    pendiente_ = 0;
  }
}

LecturaPendiente::Lectura LecturaPendiente::lee(ACE_HANDLE handle, int espera_ms, const ACE_Time_Value& limite,
                                                const char* nombre) {
  Lectura l;
  if (inicio_ > 0 && inicio_ + pendiente_ + REGZEV_MAX_LECTURA > capacidad_) {
    std::memmove(buffer_.get(), buffer_.get() + inicio_, pendiente_);
    inicio_ = 0;
  }
  unsigned char* nuevo = buffer_.get() + inicio_ + pendiente_;
  const int listo = espera_lectura(handle, espera_ms);
  if (listo == 0) {
    l.resultado = REGZEV_TIMEOUT;
    return l;
  }
  // Bytes (or the close) are there: the read itself never waits.
  REGZEV_Read(nuevo, handle, l.resultado, &limite, nombre, listo > 0, &l.leidos);
  if (l.leidos > 0) {
    // Only the start of this read is tested, not older pending bytes; a read holding just the
    // heartbeat ends with leidos 0 and latido true.
    if (l.resultado == 1 && l.leidos >= static_cast<int>(LONGITUD_LATIDO) && es_latido(nuevo)) {
      std::memmove(nuevo, nuevo + LONGITUD_LATIDO, static_cast<size_t>(l.leidos) - LONGITUD_LATIDO);
      l.leidos -= static_cast<int>(LONGITUD_LATIDO);
      l.latido = true;
    }
    pendiente_ += static_cast<size_t>(l.leidos);
  }
  return l;
}
