/*
 * Undoes a block's encoding in two separate steps, each with its own buffer that only grows, so
 * the deciphered bytes can serve as input to the decompression.
 */
#include "agent/local/expansor_bloques.h"

#include <memory>

int Expansor_Bloques::descifra(const unsigned char* p, uint32_t n, const unsigned char*& salida,
                               uint32_t& longitud) {
  uint32_t cap = n + 64;
  if (descifrado_.size() < cap) descifrado_.resize(cap);
  longitud = cap;
  if (n == 0 || cifrado_.cifra.descifrar_en(p, n, descifrado_.data(), longitud, '3') != 0 || longitud == 0) {
    longitud = 0;
    return ERROR;
  }
  salida = descifrado_.data();
  return OK;
}

int Expansor_Bloques::descomprime(const unsigned char* p, uint32_t n, uint32_t maximo,
                                  const unsigned char*& salida, uint32_t& longitud) {
  if (expandido_.size() < maximo) expandido_.resize(maximo);
  longitud = maximo;
  if (n > 0 && compresion_.comprime.descomprimir_en(p, n, expandido_.data(), longitud, '1') == 0) {
    if (longitud == 0) return ERROR;
    salida = expandido_.data();
    return OK;
  }
  // Either corrupt or longer than the room: find out which.
  uint32_t largo = n;
  // largo goes in as the compressed length and comes back as the expanded one. With maximo 1000
  // and a block expanding to 1500, the first attempt fails and this one yields LARGO_EXCESIVO with
  // 1500.
  std::unique_ptr<unsigned char[]> todo(n > 0 ? compresion_.comprime.descomprimir(p, largo, '1') : nullptr);
  if (todo && largo > maximo) {
    longitud = largo;
    return LARGO_EXCESIVO;
  }
  longitud = 0;
  return ERROR;
}
