// Compresion_gzip - code '2': one gzip member (RFC 1952) made by the crypto
// library's gzip codec (deflate level 6, 2^15 window, no file name, no
// comment); the decompressor checks the CRC-32 and the length trailer.
// Errors go to standard error as
// "<dd/mm/yyyy-hh:mm:ss>:Compresion_gzip::comprimir ==><library text>" (and
// "descomprimir").
#pragma once

#include "agent/codec/compresion_i.h"
#include "agent/codec/salida_codec.h"

class Compresion_gzip : public Compresion_i {
 public:
  Compresion_gzip();

  int comprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                uint32_t len_entrada, bool asignar) override;
  int comprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
                const uint32_t* longitudes, int cantidad, bool asignar) override;
  int descomprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                   uint32_t len_entrada, bool asignar) override;

 private:
  Bufer_codec trabajo_;  // scratch output, reused
};
