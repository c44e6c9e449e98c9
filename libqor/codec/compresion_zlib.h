// Compresion_zlib - code '1': one zlib stream (RFC 1950) made by the crypto
// library's zlib codec with its defaults (deflate level 6, 2^15 window,
// detection of uncompressible input); the decompressor checks the header and
// the Adler-32 trailer.
// Errors go to standard error: "Compresion_zlib::comprimir=>algun error" and
// "Compresion_zlib::descomprimir=>algun error".
#pragma once

#include <cryptopp/zlib.h>

#include "libqor/codec/compresion_filtro.h"

class Compresion_zlib : public Compresion_filtro<CryptoPP::ZlibCompressor, CryptoPP::ZlibDecompressor> {
 public:
  Compresion_zlib();

 protected:
  void informa_error(bool comprimiendo, const std::exception& e) const override;
};
