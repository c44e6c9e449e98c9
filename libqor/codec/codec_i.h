// Codec_i - what the ciphers (cifrado_i.h) and the compression codecs
// (compresion_i.h) share: a one-character code, a display name, a forward
// transform (encipher, compress) in a one-buffer and a pieces form, and its
// reverse. Each family names the operations in its own terms
// (encriptar/desencriptar, comprimir/descomprimir); the codecs implement
// `ida` and `vuelta`.
//
// Calling modes shared by every operation:
//  - asignar = true: the codec allocates `new unsigned char[n]` of exactly the
//    result length n, stores it in `salida` and n in `len_salida`. The caller
//    owns the array and releases it with delete[].
//  - asignar = false: `salida` is a caller buffer whose capacity in bytes is
//    `len_salida` on entry. A result longer than the capacity fails without
//    touching the buffer (except decompression by zlib or gzip, which writes
//    as it decodes: compresion_deflate.h); otherwise the result is written at
//    its start and `len_salida` becomes the result length. No heap
//    allocation for the result: this is the mode for hot paths that reuse one
//    buffer per block.
// Result 0 is success; the failure codes are those of each family. On failure
// in asignar mode nothing is handed over (`salida` must not be used).
#pragma once

#include <cstdint>

class Codec_i {
 public:
  // The code under which the codec is registered; never changes.
  const char codigo;
  // Display name ("ZLIB Compressor (RFC 1950)", "AES-Rijndael", ...).
  const char* const nombre;

  virtual ~Codec_i() = default;

  // Forward transform of one buffer. By default the pieces form with that
  // buffer as the only piece.
  virtual int ida(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                  uint32_t len_entrada, bool asignar);
  // Forward transform of the concatenation of `cantidad` pieces, in array
  // order, as one input. By default not supported: -1.
  virtual int ida(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
                  const uint32_t* longitudes, int cantidad, bool asignar);
  // Reverse transform of one complete forward result.
  virtual int vuelta(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                     uint32_t len_entrada, bool asignar) = 0;
  // "OK" for 0, "ERROR" for anything else.
  virtual const char* texto_error(int rc) const;

  Codec_i(const Codec_i&) = delete;
  Codec_i& operator=(const Codec_i&) = delete;

 protected:
  Codec_i(char codigo_, const char* nombre_) : codigo(codigo_), nombre(nombre_) {}
};
