/*
 * Fixes the null cipher's code, shown name and slot count.
 */
#include "libqor/codec/cifrado_nulo.h"

Cifrado_nulo::Cifrado_nulo() : Codec_copia('0', "Cifrado NULA", 0) {}
