/*
 * Makes an RSA key pair of the requested size and returns both keys DER-encoded in the caller's
 * strings; a library exception becomes a line on standard error and -1.
 */
#include "libqor/codec/generate_rsa_key_bin.h"

#include <cryptopp/filters.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <algorithm>
#include <cstdio>
#include <exception>

#include "libqor/codec/salida_codec.h"
#include "libqor/util/utilidades.h"

int GenerateRSAKeyBin(std::string& privada, std::string& publica, int bits) {
  try {
    CryptoPP::AutoSeededRandomPool rng;
    rng.Reseed(false, 32);
    CryptoPP::RSA::PrivateKey priv;
    priv.GenerateRandomWithKeySize(rng, static_cast<unsigned int>(bits));
    CryptoPP::RSA::PublicKey pub(priv);
    // The strings are changed only once the new pair exists, so a failed generation leaves the old
    // keys as they were. Both must be emptied because StringSink appends.
    std::fill(privada.begin(), privada.end(), '\0');
    privada.clear();
    publica.clear();
    CryptoPP::StringSink sp(privada);
    priv.DEREncode(sp);  // PKCS#8 PrivateKeyInfo
    CryptoPP::StringSink su(publica);
    pub.DEREncode(su);  // X.509 SubjectPublicKeyInfo
    return 0;
  } catch (const std::exception& e) {
    fprintf(stderr, "%s=>GenerateRSAKeyBin ==>%s\n", fecha_hora_texto().c_str(), e.what());
    return -1;
  }
}
