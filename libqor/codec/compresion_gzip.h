// Compresion_gzip - code '2': one gzip member (RFC 1952) per call, deflate at
// Compresion_deflate::NIVEL with a 2^15 window, no file name, no comment
// (compresion_deflate.h); the decompressor checks the CRC-32 and the length
// trailer of every member.
// Errors go to standard error as
// "<dd/mm/yyyy-hh:mm:ss>:Compresion_gzip::comprimir ==><reason>" (and
// "descomprimir").
#pragma once

#include "libqor/codec/compresion_deflate.h"

class Compresion_gzip : public Compresion_deflate {
 public:
  Compresion_gzip();

 protected:
  void informa_error(bool comprimiendo, const char* motivo) const override;
};
