// Compresion_i - the interface of the compression codecs named by a
// one-character code ('0' none, '1' zlib, '2' gzip). Calling modes and
// ownership of results: codec_i.h. Results: 0 success, -1 any failure.
#pragma once

#include "libqor/codec/codec_i.h"

class Compresion_i : public Codec_i {
 public:
  // Compresses one buffer.
  int comprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada, uint32_t len_entrada,
                bool asignar) { return ida(salida, len_salida, entrada, len_entrada, asignar); }
  // Compresses the concatenation of the pieces: the result is identical to
  // the one-buffer form on the joined bytes.
  int comprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
                const uint32_t* longitudes, int cantidad, bool asignar) {
    return ida(salida, len_salida, piezas, longitudes, cantidad, asignar);
  }
  // Decodes one complete stream in the codec's format.
  int descomprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                   uint32_t len_entrada, bool asignar) { return vuelta(salida, len_salida, entrada, len_entrada, asignar); }

 protected:
  using Codec_i::Codec_i;
};
