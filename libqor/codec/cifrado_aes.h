// Cifrado_aes - code '3' ("AES-Rijndael"): AES in CBC mode with PKCS#7
// padding and the fixed initialisation vector ZEV_AES_IV (build-time, 32 hex
// digits, identical at the peer). Slot 0 holds the raw key (16, 24 or 32
// bytes; session keys are 32). The output of n bytes is 16 * (n / 16 + 1)
// bytes (see longitud_cifrada); it is written straight into the destination.
// Interoperates with any AES-CBC/PKCS#7 implementation given the same key
// and IV.
#pragma once

#include "libqor/codec/cifrado_i.h"
#include "libqor/codec/salida_codec.h"

class Cifrado_aes : public Cifrado_i {
 public:
  Cifrado_aes();

  // Enciphers (one buffer or pieces): -3 without key, -2 capacity too small,
  // -5 library error (no line).
  int ida(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
          const uint32_t* longitudes, int cantidad, bool asignar) override;
  using Cifrado_i::ida;
  // Deciphers. Wrong length or padding: -5 and
  // "<date-time>:Crypt_aes::desencriptar ==><library text>" on standard error.
  int vuelta(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada, uint32_t len_entrada,
             bool asignar) override;
  // Stores as key the 32 upper-case hexadecimal characters of 16 random
  // bytes (the key is those 32 ASCII bytes).
  int generar_clave() override;

  // Length of the enciphered form of n bytes.
  static uint32_t longitud_cifrada(uint32_t n) { return 16u * (n / 16u + 1u); }
  // The 16-byte initialisation vector built into the program.
  static const unsigned char* iv();

 private:
  Bufer_codec trabajo_;  // scratch for deciphering, reused
};
