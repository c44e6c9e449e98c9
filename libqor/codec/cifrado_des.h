// Cifrado_des - code '1', shown as "DES-3": the crypto library's default
// passphrase-based encryptor with MAC (Rijndael, SHA-256, HMAC<SHA256>,
// 16/16/32/8/2500 parameters; no Triple-DES involved). Slot 0 holds the
// passphrase. The output is the library's format (salt, key check, data and
// MAC).
#pragma once

#include "libqor/codec/cifrado_i.h"
#include "libqor/codec/salida_codec.h"

class Cifrado_des : public Cifrado_i {
 public:
  Cifrado_des();

  // Enciphers one buffer (the pieces form is not supported: -1): -3 without
  // passphrase, -2 capacity too small, -5 library error.
  int ida(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada, uint32_t len_entrada,
          bool asignar) override;
  using Cifrado_i::ida;
  // Deciphers. Wrong passphrase or altered data: -5 and
  // "<date-time>:Crypt_des::desencriptar ==><library text>" on standard error.
  int vuelta(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada, uint32_t len_entrada,
             bool asignar) override;
  // Stores a fresh DER private RSA key (1024 bits) as the passphrase.
  int generar_clave() override;

 private:
  Bufer_codec trabajo_;
};
