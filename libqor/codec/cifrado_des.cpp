/*
 * Passes one buffer through the library's passphrase encryptor or decryptor, using slot 0 as the
 * passphrase and trabajo_ as the shared scratch area. Since both directions reuse that member, one
 * object must not serve two calls at once.
 */
#include "libqor/codec/cifrado_des.h"

#include <cryptopp/default.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <string>

#include "libqor/codec/generate_rsa_key_bin.h"
#include "libqor/util/utilidades.h"

Cifrado_des::Cifrado_des() : Cifrado_i('1', "DES-3", 1) {}

int Cifrado_des::ida(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                     uint32_t len_entrada, bool asignar) {
  const CryptoPP::SecByteBlock& k = clave(0);
  if (k.empty()) return -3;
  try {
    return filtra_y_entrega<CryptoPP::DefaultEncryptorWithMAC>(trabajo_, &entrada, &len_entrada, 1, salida,
                                                               len_salida, asignar, -2, k.data(), k.size());
  } catch (const std::exception&) {
    return -5;
  }
}

int Cifrado_des::vuelta(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                        uint32_t len_entrada, bool asignar) {
  const CryptoPP::SecByteBlock& k = clave(0);
  // Checked first, so a missing passphrase returns before the scratch area is touched.
  if (k.empty()) return -3;
  int rc;
  try {
    rc = filtra_y_entrega<CryptoPP::DefaultDecryptorWithMAC>(trabajo_, &entrada, &len_entrada, 1, salida,
                                                             len_salida, asignar, -2, k.data(), k.size());
  } catch (const std::exception& e) {
    fprintf(stderr, "%s:Crypt_des::desencriptar ==>%s\n", fecha_hora_texto().c_str(), e.what());
    rc = -5;
  }
  // The scratch area held plaintext. It is cleared on success and on failure alike, which is why
  // the catch block sets rc instead of returning.
  trabajo_.borrar();
  return rc;
}

int Cifrado_des::generar_clave() {
  std::string privada, publica;
  int rc = GenerateRSAKeyBin(privada, publica, 1024);
  if (rc == 0) rc = set_clave(reinterpret_cast<const unsigned char*>(privada.data()),
                              static_cast<uint32_t>(privada.size()), 0);
  // set_clave has made its own copy by now, and std::string does not wipe its memory when
  // released, so the private key is overwritten here.
  std::fill(privada.begin(), privada.end(), '\0');
  return rc;
}
