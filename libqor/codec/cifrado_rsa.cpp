// The library's lazy singletons use std::atomic_thread_fence, which the
// thread sanitizer build warns about (it does not model fences); the OAEP one
// is built once under a lock below, so no use depends on those fences.
#if defined(__GNUC__) && !defined(__clang__) && defined(__SANITIZE_THREAD__)
#pragma GCC diagnostic ignored "-Wtsan"
#endif

#include "libqor/codec/cifrado_rsa.h"

#include <cryptopp/filters.h>
#include <cryptopp/osrng.h>
#include <cryptopp/rsa.h>

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>
#include <new>
#include <string>
#include <type_traits>

#include "libqor/codec/generate_rsa_key_bin.h"
#include "libqor/codec/salida_codec.h"
#include "libqor/util/utilidades.h"

namespace {

// A decoding failure of one part (bad padding or length) is a library error.
struct Parte_invalida : std::exception {
  const char* what() const noexcept override { return "invalid ciphertext"; }
};

using Codificacion_oaep = CryptoPP::RSAES_OAEP_SHA_Encryptor::SchemeOptions::MessageEncodingMethod;
static_assert(std::is_same<Codificacion_oaep,
                           CryptoPP::RSAES_OAEP_SHA_Decryptor::SchemeOptions::MessageEncodingMethod>::value,
              "encryptor and decryptor share one OAEP encoding object");

// Every OAEP encryptor and decryptor reaches one encoding object that the
// library builds on first use and publishes through an atomic pointer. The
// installed library (8.7) issues its release fence after storing that
// pointer, so a thread whose first use meets another thread's construction
// may read the pointer before the object is complete (a real race, not only
// a sanitizer report). Building it here, once, under std::call_once, before
// any cipher of this kind exists, orders its construction before every use.
void construye_codificacion_oaep() {
  static std::once_flag una_vez;
  std::call_once(una_vez, [] { CryptoPP::Singleton<Codificacion_oaep>().Ref(); });
}

// The common checks of both directions: -3 without the key the direction
// needs, -1 for an empty input; otherwise 0 and in `partes` the number of
// parts of up to `tam` bytes the input is cut into.
int cuenta_partes(const CryptoPP::SecByteBlock& clave, uint32_t len_entrada, uint32_t tam, uint32_t& partes) {
  if (clave.empty()) return -3;
  if (len_entrada == 0) return -1;
  partes = (len_entrada - 1) / tam + 1;
  return 0;
}

}  // namespace

Cifrado_rsa::Cifrado_rsa() : Cifrado_i('2', "RSA", 2) { construye_codificacion_oaep(); }

int Cifrado_rsa::ida(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                     uint32_t len_entrada, bool asignar) {
  const CryptoPP::SecByteBlock& publica = clave(1);
  uint32_t partes = 0;
  if (int rc = cuenta_partes(publica, len_entrada, PARTE_PLANA, partes)) return rc;
  Destino_directo destino;
  if (int rc = destino.abre(salida, len_salida, uint64_t(partes) * PARTE_CIFRADA, asignar, -2, -1)) return rc;
  fprintf(stderr, "cifrar=>PARTES=%d\n", static_cast<int>(partes));
  uint32_t offset = 0;
  try {
    for (uint32_t p = 0; p < partes; ++p) {
      const uint32_t desde = p * PARTE_PLANA;
      const uint32_t n = std::min(PARTE_PLANA, len_entrada - desde);
      CryptoPP::ArraySource fuente(publica.data(), publica.size(), true);
      CryptoPP::RSAES_OAEP_SHA_Encryptor e(fuente);
      CryptoPP::AutoSeededRandomPool rng;
      e.Encrypt(rng, entrada + desde, n, destino.datos() + offset);
      offset += static_cast<uint32_t>(e.FixedCiphertextLength());
      fprintf(stderr, "cifrar=>OFFSET=%d\n", static_cast<int>(offset));
    }
  } catch (const std::exception& ex) {
    fprintf(stderr, "%s:Crypt_rsa::encriptar ==>%s\n", fecha_hora_texto().c_str(), ex.what());
    return -4;
  }
  fprintf(stderr, "cifrar=>TERMINA=%d\n", static_cast<int>(offset));
  destino.entrega(salida, len_salida, offset);
  return 0;
}

int Cifrado_rsa::vuelta(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                        uint32_t len_entrada, bool asignar) {
  const CryptoPP::SecByteBlock& privada = clave(0);
  uint32_t partes = 0;
  if (int rc = cuenta_partes(privada, len_entrada, PARTE_CIFRADA, partes)) return rc;
  // The plaintext may be a key: it is collected in a local area that is
  // wiped before returning, and handed over only when complete.
  Bufer_codec plano;
  int rc = 0;
  try {
    CryptoPP::SecByteBlock parte(PARTE_CIFRADA);
    for (uint32_t p = 0; p < partes && rc == 0; ++p) {
      const uint32_t desde = p * PARTE_CIFRADA;
      const uint32_t n = std::min(PARTE_CIFRADA, len_entrada - desde);
      CryptoPP::ArraySource fuente(privada.data(), privada.size(), true);
      CryptoPP::RSAES_OAEP_SHA_Decryptor d(fuente);
      CryptoPP::AutoSeededRandomPool rng;
      parte.CleanNew(d.MaxPlaintextLength(d.FixedCiphertextLength()));
      CryptoPP::DecodingResult r = d.Decrypt(rng, entrada + desde, n, parte.data());
      if (!r.isValidCoding) throw Parte_invalida();
      if (!asignar && plano.longitud() + r.messageLength > len_salida)
        rc = -2;
      else
        plano.agregar(parte.data(), r.messageLength);
    }
    if (rc == 0) rc = entrega_resultado(plano.datos(), plano.longitud(), salida, len_salida, asignar, -2);
  } catch (const std::exception& ex) {
    fprintf(stderr, "%s:Crypt_rsa::desencriptar ==>%s\n", fecha_hora_texto().c_str(), ex.what());
    rc = -4;
  }
  plano.borrar();
  return rc;
}

const char* Cifrado_rsa::texto_error(int rc) const {
  switch (rc < 0 ? -rc : rc) {
    case 0: return "OK";
    case 1: return "ERROR GENERAL";
    case 2: return "ERROR: AREA SALIDA INSUF.";
    case 3: return "ERROR: SIN CLAVE DEFINIDA";
    case 4: return "ERROR: FALLA DE LA LIBRERIA RSA";
    default: return "ERROR";
  }
}

int Cifrado_rsa::generar_clave() {
  std::string privada, publica;
  int rc = GenerateRSAKeyBin(privada, publica, 1024);
  if (rc == 0) {
    set_clave(reinterpret_cast<const unsigned char*>(privada.data()), static_cast<uint32_t>(privada.size()), 0);
    set_clave(reinterpret_cast<const unsigned char*>(publica.data()), static_cast<uint32_t>(publica.size()), 1);
  }
  std::fill(privada.begin(), privada.end(), '\0');
  return rc;
}
