#include "libqor/codec/compresion_nula.h"

#include <cstring>
#include <new>

#include "libqor/codec/salida_codec.h"

Compresion_nula::Compresion_nula() : Compresion_i('0', "Compresion NULA") {}

int Compresion_nula::comprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                               uint32_t len_entrada, bool asignar) {
  if (!asignar && salida == entrada) {
    // In place: nothing to copy, but the capacity rule still holds.
    if (len_entrada > len_salida) return -1;
    len_salida = len_entrada;
    return 0;
  }
  try {
    return entrega_resultado(entrada, len_entrada, salida, len_salida, asignar, -1);
  } catch (const std::bad_alloc&) {
    return -1;
  }
}

int Compresion_nula::comprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
                               const uint32_t* longitudes, int cantidad, bool asignar) {
  uint64_t total = 0;
  for (int i = 0; i < cantidad; ++i) total += longitudes[i];
  if (total > UINT32_MAX) return -1;
  unsigned char* destino = salida;
  if (asignar) {
    try {
      destino = new unsigned char[total];
    } catch (const std::bad_alloc&) {
      return -1;
    }
  } else if (total > len_salida) {
    return -1;
  }
  uint64_t pos = 0;
  for (int i = 0; i < cantidad; ++i) {
    if (longitudes[i]) std::memcpy(destino + pos, piezas[i], longitudes[i]);
    pos += longitudes[i];
  }
  salida = destino;
  len_salida = static_cast<uint32_t>(total);
  return 0;
}

int Compresion_nula::descomprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                                  uint32_t len_entrada, bool asignar) {
  return comprimir(salida, len_salida, entrada, len_entrada, asignar);
}
