/*
 * Default forward transforms: the one-buffer form passes its input on as a single piece, and the
 * pieces form refuses with -1, so a codec has to override at least one of them to encode.
 */
#include "libqor/codec/codec_i.h"

int Codec_i::ida(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada, uint32_t len_entrada,
                 bool asignar) {
  return ida(salida, len_salida, &entrada, &len_entrada, 1, asignar);
}

int Codec_i::ida(unsigned char*&, uint32_t&, const unsigned char* const*, const uint32_t*, int, bool) { return -1; }

const char* Codec_i::texto_error(int rc) const { return rc == 0 ? "OK" : "ERROR"; }
