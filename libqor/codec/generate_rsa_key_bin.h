// GenerateRSAKeyBin - makes a new RSA key pair of `bits` bits (the library's
// default public exponent) from an auto-seeded random pool reseeded with 32
// bytes of system entropy. The private key is written as DER PKCS#8
// PrivateKeyInfo, the public key as DER X.509 SubjectPublicKeyInfo.
// Returns 0, or -1 after "<date-time>=>GenerateRSAKeyBin ==><library text>"
// on standard error. Expensive: the key exchange serialises its calls.
#pragma once

#include <string>

int GenerateRSAKeyBin(std::string& privada, std::string& publica, int bits);
