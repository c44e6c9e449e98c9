/*
 * A deflate codec fixed to the zlib format, whose error lines tell only which operation failed;
 * the reason passed in is dropped.
 */
#include "libqor/codec/compresion_zlib.h"

#include <cstdio>

Compresion_zlib::Compresion_zlib() : Compresion_deflate('1', "ZLIB Compressor (RFC 1950)", Formato::zlib) {}

void Compresion_zlib::informa_error(bool comprimiendo, const char*) const {
  fprintf(stderr, comprimiendo ? "Compresion_zlib::comprimir=>algun error\n"
                               : "Compresion_zlib::descomprimir=>algun error\n");
}
