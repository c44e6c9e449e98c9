// Cifrado_nulo - code '0' ("Cifrado NULA"): copies the input (codec_copia.h);
// no key slots, so key operations do nothing and requiere_clave is always
// false.
#pragma once

#include "libqor/codec/cifrado_i.h"
#include "libqor/codec/codec_copia.h"

class Cifrado_nulo : public Codec_copia<Cifrado_i> {
 public:
  Cifrado_nulo();
};
