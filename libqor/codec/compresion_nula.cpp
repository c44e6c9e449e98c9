/*
 * Gives the copying codec its code '0' and its display name.
 */
#include "libqor/codec/compresion_nula.h"

Compresion_nula::Compresion_nula() : Codec_copia('0', "Compresion NULA") {}
