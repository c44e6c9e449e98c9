// Compresion_nula - code '0': the result is the input bytes unchanged
// (codec_copia.h).
#pragma once

#include "libqor/codec/codec_copia.h"
#include "libqor/codec/compresion_i.h"

class Compresion_nula : public Codec_copia<Compresion_i> {
 public:
  Compresion_nula();
};
