// Compresion_i - the interface of the compression codecs named by a
// one-character code ('0' none, '1' zlib, '2' gzip).
//
// Calling modes shared by every operation (and by the ciphers, cifrado_i.h):
//  - asignar = true: the codec allocates `new unsigned char[n]` of exactly the
//    result length n, stores it in `salida` and n in `len_salida`. The caller
//    owns the array and releases it with delete[].
//  - asignar = false: `salida` is a caller buffer whose capacity in bytes is
//    `len_salida` on entry. A result longer than the capacity fails without
//    touching the buffer; otherwise the result is written at its start and
//    `len_salida` becomes the result length. No heap allocation for the
//    result: this is the mode for hot paths that reuse one buffer per block.
// Results: 0 success, -1 any failure. On failure in asignar mode nothing is
// handed over (`salida` must not be used).
#pragma once

#include <cstdint>

class Compresion_i {
 public:
  // The code under which the codec is registered; never changes.
  const char codigo;
  // Display name ("ZLIB Compressor (RFC 1950)", ...).
  const char* const nombre;

  virtual ~Compresion_i() = default;

  // Compresses one buffer.
  virtual int comprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                        uint32_t len_entrada, bool asignar) = 0;
  // Compresses the concatenation of `cantidad` pieces, in array order, as one
  // input: the result is identical to the one-buffer form on the joined bytes.
  virtual int comprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
                        const uint32_t* longitudes, int cantidad, bool asignar) = 0;
  // Decodes one complete stream in the codec's format.
  virtual int descomprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                           uint32_t len_entrada, bool asignar) = 0;
  // "OK" for 0, "ERROR" for anything else.
  virtual const char* texto_error(int rc) const;

  Compresion_i(const Compresion_i&) = delete;
  Compresion_i& operator=(const Compresion_i&) = delete;

 protected:
  Compresion_i(char codigo_, const char* nombre_) : codigo(codigo_), nombre(nombre_) {}
};
