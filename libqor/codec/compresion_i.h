// Compresion_i - the interface of the compression codecs named by a
// one-character code ('0' none, '1' zlib, '2' gzip). Calling modes and
// ownership of results: codec_i.h. Results: 0 success, -1 any failure.
#pragma once

#include "libqor/codec/codec_i.h"

class Compresion_i : public Codec_i {
 public:
  // comprimir compresses one buffer, or the concatenation of the pieces (the
  // result is identical to the one-buffer form on the joined bytes);
  // descomprimir decodes one complete stream in the codec's format.
  CODEC_NOMBRES(comprimir, descomprimir)

 protected:
  using Codec_i::Codec_i;
};
