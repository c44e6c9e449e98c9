// DivisorUnidades - splits a byte stream into whole units.
//
// Bytes are read straight into the splitter's buffer (espacio/agrega) or
// copied in (agrega(p, n)); siguiente() then hands out each whole unit as a
// pointer into the buffer, without copying. A unit cut at any byte stays
// until its last byte has arrived; a heartbeat is recognised at every unit
// boundary, also when it arrives in one read with data.
#pragma once

#include <cstddef>
#include <memory>

#include "agent/proto/unidad.h"

class DivisorUnidades {
 public:
  enum class Modo { registros, fix };

  // `capacidad` must hold the largest unit plus one read (default: two
  // 65536-byte reads and one unit).
  explicit DivisorUnidades(Modo modo = Modo::registros, size_t capacidad = 2 * 65536 + MAX_UNIDAD);

  DivisorUnidades(const DivisorUnidades&) = delete;
  DivisorUnidades& operator=(const DivisorUnidades&) = delete;

  // Where the next bytes can be written, and how many fit (moves the unread
  // bytes to the front first when that makes room).
  unsigned char* espacio();
  size_t libre();
  // Counts `n` bytes written at espacio().
  void agrega(size_t n);
  // Copies bytes in; false (nothing copied) when they do not fit.
  bool agrega(const void* datos, size_t n);

  // The next whole unit: 1 with `datos` pointing at it (valid until the next
  // call that adds bytes) and `u` describing it; 0 when more bytes are
  // needed; -1 when the bytes at the front cannot start a unit (the stream is
  // broken; nothing is consumed).
  int siguiente(const unsigned char*& datos, Unidad& u);

  // Bytes held that do not yet form a whole unit (or were not taken yet).
  size_t pendientes() const { return fin_ - inicio_; }
  const unsigned char* datos_pendientes() const { return buf_.get() + inicio_; }
  void vacia() { inicio_ = fin_ = 0; }

 private:
  void compacta();

  Modo modo_;
  size_t capacidad_;
  std::unique_ptr<unsigned char[]> buf_;
  size_t inicio_ = 0;  // first byte not handed out
  size_t fin_ = 0;     // one past the last byte held
};
