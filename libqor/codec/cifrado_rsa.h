// Cifrado_rsa - code '2' ("RSA"): RSAES-OAEP with SHA-1/MGF1 over 1024-bit
// keys. Slot 0: own private key (DER PKCS#8 PrivateKeyInfo); slot 1: the
// peer's public key (DER X.509 SubjectPublicKeyInfo).
// encriptar cuts the input into parts of 85 bytes, each enciphered on its own
// into 128 bytes; desencriptar takes parts of 128 bytes and appends their
// plaintexts (any length a part carries, up to the 86 bytes OAEP allows).
// Progress lines "cifrar=>PARTES=%d", "cifrar=>OFFSET=%d" and
// "cifrar=>TERMINA=%d" go to standard error (counts only, never key bytes).
#pragma once

#include "libqor/codec/cifrado_i.h"

class Cifrado_rsa : public Cifrado_i {
 public:
  static constexpr uint32_t PARTE_PLANA = 85;
  static constexpr uint32_t PARTE_CIFRADA = 128;

  Cifrado_rsa();

  // Enciphers one buffer (the pieces form is not supported: -1). Needs slot
  // 1 (-3). Empty input: -1. -2 capacity, -4 library error.
  int ida(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada, uint32_t len_entrada,
          bool asignar) override;
  using Cifrado_i::ida;
  // Deciphers. Needs slot 0 (-3). Empty input: -1. In non-allocating mode -2
  // as soon as the plaintext would pass the capacity. -4 library error.
  int vuelta(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada, uint32_t len_entrada,
             bool asignar) override;
  // 0 "OK", 1 "ERROR GENERAL", 2 "ERROR: AREA SALIDA INSUF.",
  // 3 "ERROR: SIN CLAVE DEFINIDA", 4 library failure (by absolute value).
  const char* texto_error(int rc) const override;
  // A fresh 1024-bit pair: private key in slot 0, public key in slot 1.
  int generar_clave() override;
};
