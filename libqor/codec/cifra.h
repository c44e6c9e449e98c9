// Cifra - the front that finds a cipher by its code (registro_codecs.h tells
// the calling modes and the trace lines). Comprime (comprime.h) is the other
// front of the same kind and shows how to compress+encipher one block and how
// to reverse it with reused buffers.
//
// On a cipher failure the one-buffer calls also write "Cifra::cifra()=>%d" /
// "Cifra::descifra()=>%d" to standard error. The non-allocating calls return
// the cipher's code (see cifrado_i.h).
// Keys are set on the cipher itself: obtener('3')->set_clave(key, 32, 0).
#pragma once

#include "libqor/codec/cifrado_i.h"
#include "libqor/codec/registro_codecs.h"

class Cifra : public Registro_codecs<Cifrado_i> {
 public:
  Cifra();

  unsigned char* cifrar(const unsigned char* entrada, uint32_t& longitud, char codigo) {
    return ida(entrada, longitud, codigo);
  }
  unsigned char* cifrar(const unsigned char* const* piezas, const uint32_t* longitudes, int cantidad,
                        uint32_t& longitud, char codigo) {
    return ida(piezas, longitudes, cantidad, longitud, codigo);
  }
  unsigned char* descifrar(const unsigned char* entrada, uint32_t& longitud, char codigo) {
    return vuelta(entrada, longitud, codigo);
  }
  int cifrar_en(const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida, uint32_t& len_salida,
                char codigo) {
    return ida_en(entrada, len_entrada, salida, len_salida, codigo);
  }
  int descifrar_en(const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida,
                   uint32_t& len_salida, char codigo) {
    return vuelta_en(entrada, len_entrada, salida, len_salida, codigo);
  }
};
