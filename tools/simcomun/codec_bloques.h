// Codec_Bloques - builds and opens blocks of records for the simulators:
// records -> zlib (code 1) -> optionally AES (code 3, session key) -> the
// 5-byte block prefix; and the reverse. Reuses its buffers (no allocation per
// block once warmed up). One object per thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "libqor/codec/cifrado_pool.h"
#include "libqor/codec/compresion_pool.h"

class Codec_Bloques {
 public:
  // Raw record bytes one block may take so that even incompressible data,
  // once compressed and enciphered, fits four length digits.
  static constexpr size_t MAX_CRUDO = 9000;

  Codec_Bloques();

  // Loads the 32-byte session key into the AES cipher.
  void set_clave(const unsigned char* clave, size_t longitud);
  bool tiene_clave() const { return con_clave_; }

  // Builds one block of type `tipo` (1, 2 or 3) from the records at
  // `registros`; enciphers when `cifrar`. Appends it to `salida`. 0, or -1
  // when compression or ciphering fails, a key is missing, or the block
  // would exceed 9999 bytes.
  int codifica(const unsigned char* registros, size_t n, unsigned char tipo, bool cifrar,
               std::vector<unsigned char>& salida);

  // Opens the block at `bloque` (`n` bytes including the prefix): deciphers
  // when `descifrar`, decompresses, and leaves the records in `registros()`.
  // 0, -1 on a decipher failure (or no key), -2 on a decompression failure.
  int decodifica(const unsigned char* bloque, size_t n, bool descifrar);
  const unsigned char* registros() const { return crudo_.data(); }
  size_t longitud_registros() const { return len_crudo_; }

 private:
  Compresion_Pool compresion_;
  Cifrado_Pool cifrado_;
  bool con_clave_ = false;
  std::vector<unsigned char> z_;      // compressed bytes
  std::vector<unsigned char> c_;      // enciphered bytes
  std::vector<unsigned char> crudo_;  // decompressed records
  size_t len_crudo_ = 0;
};
