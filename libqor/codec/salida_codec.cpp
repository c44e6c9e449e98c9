/*
 * Collects codec output in a reusable area and hands results to the caller, either in a new array
 * or in the caller's buffer. Filters push their output through agregar(), and entrega_resultado()
 * then copies the whole of it out. Destino_directo skips that copy: abre() picks the memory, the
 * codec writes to it, and entrega() gives it away.
 */
#include "libqor/codec/salida_codec.h"

#include <cstring>
#include <limits>
#include <new>

Bufer_codec::~Bufer_codec() = default;

void Bufer_codec::reservar(size_t n) {
  if (n <= capacidad_) return;
  // Doubles from 4096 or the present capacity: a first request for 10000 bytes gives 16384.
  size_t nueva = capacidad_ ? capacidad_ : 4096;
  while (nueva < n) nueva *= 2;
  std::unique_ptr<unsigned char[]> otro(new unsigned char[nueva]);
  if (longitud_) std::memcpy(otro.get(), datos_.get(), longitud_);
  datos_ = std::move(otro);
  capacidad_ = nueva;
}

void Bufer_codec::agregar(const unsigned char* p, size_t n) {
  if (n == 0) return;
  reservar(longitud_ + n);
  std::memcpy(datos_.get() + longitud_, p, n);
  longitud_ += n;
}

void Bufer_codec::borrar() {
  if (datos_ && longitud_) {
    // Writes through a volatile pointer may not be optimised away, even though the bytes are not
    // read again.
    volatile unsigned char* v = datos_.get();
    for (size_t i = 0; i < longitud_; ++i) v[i] = 0;
  }
  longitud_ = 0;
}

int entrega_resultado(const unsigned char* origen, size_t n, unsigned char*& salida, uint32_t& len_salida,
                      bool asignar, int rc_capacidad) {
  if (n > std::numeric_limits<uint32_t>::max()) return -1;
  if (asignar) {
    // new[0] gives a valid non-null array: an empty result is still handed over.
    unsigned char* p = new unsigned char[n];
    if (n) std::memcpy(p, origen, n);
    salida = p;
    len_salida = static_cast<uint32_t>(n);
    return 0;
  }
  if (n > len_salida) return rc_capacidad;
  // memmove, because the source may overlap the caller's buffer.
  if (n && salida != origen) std::memmove(salida, origen, n);
  len_salida = static_cast<uint32_t>(n);
  return 0;
}

void alimenta_filtro(CryptoPP::BufferedTransformation& filtro, const unsigned char* const* piezas,
                     const uint32_t* longitudes, int cantidad) {
  for (int i = 0; i < cantidad; ++i) filtro.Put(piezas[i], longitudes[i]);
  filtro.MessageEnd();
}

int Destino_directo::abre(unsigned char* salida, uint32_t len_salida, uint64_t n, bool asignar, int rc_capacidad,
                          int rc_memoria) {
  if (n > std::numeric_limits<uint32_t>::max()) return rc_memoria;
  if (!asignar) {
    if (n > len_salida) return rc_capacidad;
    datos_ = salida;
    return 0;
  }
  // A repeated abre() releases an array that was not handed over.
  delete[] propio_;
  propio_ = datos_ = new (std::nothrow) unsigned char[n];
  return datos_ ? 0 : rc_memoria;
}

void Destino_directo::entrega(unsigned char*& salida, uint32_t& len_salida, uint32_t n) {
  salida = datos_;
  len_salida = n;
  // Without this the destructor would delete the array the caller now owns.
  propio_ = nullptr;
}
