// Expansor_Bloques - the reverse of Armador_Bloques: deciphers a block's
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

#include "agent/codec/cifrado_pool.h"
#include "agent/codec/compresion_pool.h"

class Expansor_Bloques {
 public:
  static constexpr int OK = 0;
  static constexpr int ERROR = -1;          // cipher or codec failure, or an empty result
  static constexpr int LARGO_EXCESIVO = -2;  // decompressed longer than allowed

  Expansor_Bloques() = default;
  Expansor_Bloques(const Expansor_Bloques&) = delete;
  Expansor_Bloques& operator=(const Expansor_Bloques&) = delete;

  Cifra& cifra() { return cifrado_.cifra; }
  Comprime& comprime() { return compresion_.comprime; }

  // Deciphers n bytes with code '3' (the key must be loaded). On OK `salida`
  // points at the result (valid until the next call) and `longitud` is its
  // length.
  int descifra(const unsigned char* p, uint32_t n, const unsigned char*& salida, uint32_t& longitud);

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
