// ExpansorBloques - the reverse of ArmadorBloques: deciphers a block's
// payload with code '3' and decompresses it with code '1' into a buffer that
// is kept between calls. Used by the local connection handler ("NGMC" and
// other decoding roles) and by the host reader (blocks of type 3).
//
// One object per task thread; no heap allocation for a steady stream of
// blocks (a failed decompression is re-run once with an allocating call only
// to tell an over-long result from a corrupt one).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "libqor/codec/cifrado_pool.h"
#include "libqor/codec/compresion_pool.h"

class ExpansorBloques {
 public:
  static constexpr int OK = 0;
  static constexpr int ERROR = -1;          // cipher or codec failure, or an empty result
  static constexpr int LARGO_EXCESIVO = -2;  // decompressed longer than allowed

  ExpansorBloques() = default;
  ExpansorBloques(const ExpansorBloques&) = delete;
  ExpansorBloques& operator=(const ExpansorBloques&) = delete;

  Cifra& cifra() { return cifrado_.cifra; }
  Comprime& comprime() { return compresion_.comprime; }

  // Deciphers n bytes with code '3' (the key must be loaded). On OK `salida`
  // points at the result (valid until the next call) and `longitud` is its
  // length.
  int descifra(const unsigned char* p, uint32_t n, const unsigned char*& salida, uint32_t& longitud);

  // Opens an enciphered block payload: deciphers (`datos`, `largo`) and, on
  // success, points them at the clear bytes and logs "info luego del
  // descifrado" (0) and "data comprimida" (10) under `nombre`; on failure
  // logs `texto_error` (%s `nombre`, %d `puerto`). True on success.
  bool abre_cifrado(const unsigned char*& datos, uint32_t& largo, const char* nombre, const char* texto_error,
                    int puerto);

  // Decompresses n bytes with code '1'; results longer than `maximo` give
  // LARGO_EXCESIVO with `longitud` set to the length found.
  int descomprime(const unsigned char* p, uint32_t n, uint32_t maximo, const unsigned char*& salida,
                  uint32_t& longitud);

 private:
  Compresion_Pool compresion_;
  Cifrado_Pool cifrado_;
  std::vector<unsigned char> descifrado_;
  std::vector<unsigned char> expandido_;
};
