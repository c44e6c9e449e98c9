// Comprime - the front that finds a compression codec by its code
// (registro_codecs.h tells the calling modes and the trace lines).
//
// Two ways to use it:
//  - the allocating calls `comprimir`/`descomprimir` return a new array that
//    the caller owns (release with delete[]), or null on failure;
//  - the non-allocating calls `comprimir_en`/`descomprimir_en` write into a
//    buffer of the caller and allocate nothing for the result: use them on
//    hot paths with one output buffer reused for every block.
//
// Compress and encipher one block (code '1' then cipher '3', see cifra.h),
// reusing two buffers `z` and `c` of the caller:
//     Compresion_Pool cp;  Cifrado_Pool kp;
//     kp.cifra.obtener('3')->set_clave(key, 32, 0);            // once
//     uint32_t zlen = sizeof z;
//     if (cp.comprime.comprimir_en(rec, n, z, zlen, '1') != 0) ...fail;
//     uint32_t clen = sizeof c;                                 // >= Cifrado_aes::longitud_cifrada(zlen)
//     if (kp.cifra.cifrar_en(z, zlen, c, clen, '3') != 0) ...fail;
//     // send c[0..clen)
// And reverse it:
//     uint32_t zlen = sizeof z;
//     if (kp.cifra.descifrar_en(c, clen, z, zlen, '3') != 0) ...fail;
//     uint32_t rlen = sizeof r;                                 // e.g. MMAX
//     if (cp.comprime.descomprimir_en(z, zlen, r, rlen, '1') != 0) ...fail;
//
// One front belongs to one owner thread; no locks.
#pragma once

#include "libqor/codec/compresion_i.h"
#include "libqor/codec/registro_codecs.h"

class Comprime : public Registro_codecs<Compresion_i> {
 public:
  Comprime();

  unsigned char* comprimir(const unsigned char* entrada, uint32_t& longitud, char codigo) {
    return ida(entrada, longitud, codigo);
  }
  unsigned char* comprimir(const unsigned char* const* piezas, const uint32_t* longitudes, int cantidad,
                           uint32_t& longitud, char codigo) {
    return ida(piezas, longitudes, cantidad, longitud, codigo);
  }
  unsigned char* descomprimir(const unsigned char* entrada, uint32_t& longitud, char codigo) {
    return vuelta(entrada, longitud, codigo);
  }
  int comprimir_en(const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida,
                   uint32_t& len_salida, char codigo) {
    return ida_en(entrada, len_entrada, salida, len_salida, codigo);
  }
  int descomprimir_en(const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida,
                      uint32_t& len_salida, char codigo) {
    return vuelta_en(entrada, len_entrada, salida, len_salida, codigo);
  }

  // A capacity that always holds the compressed form of n bytes (any code).
  static uint32_t cota_compresion(uint32_t n) { return n + n / 8 + 64; }
};
