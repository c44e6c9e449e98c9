/*
 * Copies input to output unchanged, either one buffer or several pieces joined in array order, and
 * turns a lack of room or memory into -1.
 */
#include "libqor/codec/codec_copia.h"

#include <cstring>
#include <new>

#include "libqor/codec/salida_codec.h"

int copia_codec(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada, uint32_t len_entrada,
                bool asignar) {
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

int junta_codec(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
                const uint32_t* longitudes, int cantidad, bool asignar) {
  // The sum is 64 bits wide so that pieces totalling more than a uint32_t holds do not wrap before
  // abre gets the total.
  uint64_t total = 0;
  for (int i = 0; i < cantidad; ++i) total += longitudes[i];
  Destino_directo destino;
  if (destino.abre(salida, len_salida, total, asignar, -1, -1) != 0) return -1;
  uint64_t pos = 0;
  for (int i = 0; i < cantidad; ++i) {
    // An empty piece may come with a null pointer, which memcpy must not be given even for length
    // 0.
    if (longitudes[i]) std::memcpy(destino.datos() + pos, piezas[i], longitudes[i]);
    pos += longitudes[i];
  }
  destino.entrega(salida, len_salida, static_cast<uint32_t>(total));
  return 0;
}
