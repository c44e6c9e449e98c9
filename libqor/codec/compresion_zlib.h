// Compresion_zlib - code '1': one zlib stream (RFC 1950) per call, deflate
// at Compresion_deflate::NIVEL with a 2^15 window (compresion_deflate.h);
// the decompressor checks the header and the Adler-32 trailer.
// Errors go to standard error: "Compresion_zlib::comprimir=>algun error" and
// "Compresion_zlib::descomprimir=>algun error".
#pragma once

#include "libqor/codec/compresion_deflate.h"

class Compresion_zlib : public Compresion_deflate {
 public:
  Compresion_zlib();

 protected:
  void informa_error(bool comprimiendo, const char* motivo) const override;
};
