// Compresion_zlib - code '1': one zlib stream (RFC 1950) made by the crypto
// library's zlib codec with its defaults (deflate level 6, 2^15 window,
// detection of uncompressible input). A fresh compressor or decompressor is
// built for every call; the output is collected in a scratch area owned by the
// codec (reused across calls, so no growth reallocation after the first
// blocks) and handed over in the calling mode.
// Errors go to standard error: "Compresion_zlib::comprimir=>algun error" and
// "Compresion_zlib::descomprimir=>algun error".
#pragma once

#include "agent/codec/compresion_i.h"
#include "agent/codec/salida_codec.h"

class Compresion_zlib : public Compresion_i {
 public:
  Compresion_zlib();

  int comprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                uint32_t len_entrada, bool asignar) override;
  int comprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
                const uint32_t* longitudes, int cantidad, bool asignar) override;
  // Checks the header and the Adler-32 trailer; a truncated or altered
  // stream fails with -1.
  int descomprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                   uint32_t len_entrada, bool asignar) override;

 private:
  Bufer_codec trabajo_;  // scratch output, reused
};
