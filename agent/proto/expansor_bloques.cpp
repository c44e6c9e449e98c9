/*
 * Opens payloads in two steps, deciphering and then decompressing, each into its own vector that
 * grows but never shrinks. Because the vectors are separate, deciphered bytes can be the input of
 * descomprime while it writes its result.
 */
#include "agent/proto/expansor_bloques.h"

#include <memory>

#include "agent/config/bitacora.h"

int ExpansorBloques::descifra(const unsigned char* p, uint32_t n, const unsigned char*& salida,
                               uint32_t& longitud) {
  uint32_t cap = n + 64;
  if (descifrado_.size() < cap) descifrado_.resize(cap);
  longitud = cap;
  // longitud goes in as the room and comes back as the result's size; empty input fails without
  // calling the cipher.
  if (n == 0 || cifrado_.cifra.descifrar_en(p, n, descifrado_.data(), longitud, '3') != 0 || longitud == 0) {
    longitud = 0;
    return ERROR;
  }
  salida = descifrado_.data();
  return OK;
}

int ExpansorBloques::descomprime(const unsigned char* p, uint32_t n, uint32_t maximo,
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
  // With maximo 1000, a stream that expands to 1500 bytes returns LARGO_EXCESIVO and longitud
  // 1500; a null result or one of at most 1000 returns ERROR.
  std::unique_ptr<unsigned char[]> todo(n > 0 ? compresion_.comprime.descomprimir(p, largo, '1') : nullptr);
  if (todo && largo > maximo) {
    longitud = largo;
    return LARGO_EXCESIVO;
  }
  longitud = 0;
  return ERROR;
}

bool ExpansorBloques::abre_cifrado(const unsigned char*& datos, uint32_t& largo, const char* nombre,
                                   const char* texto_error, int puerto) {
  QOR::qorLog* lg = bitacora();
  const unsigned char* claro = nullptr;
  uint32_t m = 0;
  // The result goes to claro and m first, so a failure leaves the caller's datos and largo
  // unchanged and the trace below can show both sizes.
  if (descifra(datos, largo, claro, m) != OK) {
    lg->log(0, texto_error, nombre, puerto);
    return false;
  }
  lg->log(0, "%s::Svc() info luego del descifrado length %u\n", nombre, m);
  lg->log(10, "%s::Svc() data comprimida %d , %d\n", nombre, static_cast<int>(m), static_cast<int>(largo));
  datos = claro;
  largo = m;
  return true;
}
