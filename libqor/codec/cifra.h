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
  // The calls of registro_codecs.h under this family's names.
  REGISTRO_CODECS_NOMBRES(cifrar, descifrar, cifrar_en, descifrar_en)
};
