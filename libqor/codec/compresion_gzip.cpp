/*
 * A deflate codec fixed to the gzip format, whose error lines carry the time, the operation and
 * the reason given.
 */
#include "libqor/codec/compresion_gzip.h"
#include "libqor/util/utilidades.h"

#include <cstdio>

Compresion_gzip::Compresion_gzip() : Compresion_deflate('2', "GZIP Compression (RFC 1952)", Formato::gzip) {}

void Compresion_gzip::informa_error(bool comprimiendo, const char* motivo) const {
  fprintf(stderr, "%s:Compresion_gzip::%s ==>%s\n", fecha_hora_texto().c_str(),
          comprimiendo ? "comprimir" : "descomprimir", motivo);
}
