// Compresion_gzip - code '2': one gzip member (RFC 1952) made by the crypto
// library's gzip codec (deflate level 6, 2^15 window, no file name, no
// comment); the decompressor checks the CRC-32 and the length trailer.
// Errors go to standard error as
// "<dd/mm/yyyy-hh:mm:ss>:Compresion_gzip::comprimir ==><library text>" (and
// "descomprimir").
#pragma once

#include <cryptopp/gzip.h>

#include "libqor/codec/compresion_filtro.h"

class Compresion_gzip : public Compresion_filtro<CryptoPP::Gzip, CryptoPP::Gunzip> {
 public:
  Compresion_gzip();

 protected:
  void informa_error(bool comprimiendo, const std::exception& e) const override;
};
