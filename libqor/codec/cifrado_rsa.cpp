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

// The parts of up to `tam` bytes one input is cut into, each run through
// the library with the key of the direction.
class Partes {
 public:
  Partes(const CryptoPP::SecByteBlock& clave, const unsigned char* entrada, uint32_t len_entrada, uint32_t tam)
      : clave_(clave), entrada_(entrada), len_entrada_(len_entrada), tam_(tam),
        cantidad_(len_entrada == 0 ? 0 : (len_entrada - 1) / tam + 1) {}

  // The checks of both directions: -3 without the key, -1 for an empty
  // input, else 0.
  int rc() const { return clave_.empty() ? -3 : len_entrada_ == 0 ? -1 : 0; }
  uint32_t cantidad() const { return cantidad_; }
  const CryptoPP::SecByteBlock& clave() const { return clave_; }

  // Runs `parte(datos, n)` on each part in order while it returns 0, then
  // `fin()`. A library exception ends the walk with -4 and
  // "<date-time>:Crypt_rsa::<operacion> ==><library text>" on standard error.
  template <class Parte, class Fin>
  int recorre(const char* operacion, Parte parte, Fin fin) const {
    try {
      for (uint32_t p = 0; p < cantidad_; ++p) {
        const uint32_t desde = p * tam_;
        if (int rc = parte(entrada_ + desde, std::min(tam_, len_entrada_ - desde))) return rc;
      }
      return fin();
    } catch (const std::exception& ex) {
      fprintf(stderr, "%s:Crypt_rsa::%s ==>%s\n", fecha_hora_texto().c_str(), operacion, ex.what());
      return -4;
    }
  }

 private:
  const CryptoPP::SecByteBlock& clave_;
  const unsigned char* entrada_;
  uint32_t len_entrada_;
  uint32_t tam_;
  uint32_t cantidad_;
};

}  // namespace

Cifrado_rsa::Cifrado_rsa() : Cifrado_i('2', "RSA", 2) { construye_codificacion_oaep(); }

int Cifrado_rsa::ida(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                     uint32_t len_entrada, bool asignar) {
  const Partes partes(clave(1), entrada, len_entrada, PARTE_PLANA);
  if (partes.rc()) return partes.rc();
  Destino_directo destino;
  if (int rc = destino.abre(salida, len_salida, uint64_t(partes.cantidad()) * PARTE_CIFRADA, asignar, -2, -1))
    return rc;
  fprintf(stderr, "cifrar=>PARTES=%d\n", static_cast<int>(partes.cantidad()));
  uint32_t offset = 0;
  return partes.recorre(
      "encriptar",
      [&](const unsigned char* datos, uint32_t n) {
        CryptoPP::ArraySource fuente(partes.clave().data(), partes.clave().size(), true);
        CryptoPP::RSAES_OAEP_SHA_Encryptor e(fuente);
        CryptoPP::AutoSeededRandomPool rng;
        e.Encrypt(rng, datos, n, destino.datos() + offset);
        offset += static_cast<uint32_t>(e.FixedCiphertextLength());
        fprintf(stderr, "cifrar=>OFFSET=%d\n", static_cast<int>(offset));
        return 0;
      },
      [&] {
        fprintf(stderr, "cifrar=>TERMINA=%d\n", static_cast<int>(offset));
        destino.entrega(salida, len_salida, offset);
        return 0;
      });
}

int Cifrado_rsa::vuelta(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                        uint32_t len_entrada, bool asignar) {
  const Partes partes(clave(0), entrada, len_entrada, PARTE_CIFRADA);
  if (partes.rc()) return partes.rc();
  // The plaintext may be a key: it is collected in a local area that is
  // wiped before returning, and handed over only when complete.
  Bufer_codec plano;
  CryptoPP::SecByteBlock parte;
  const int rc = partes.recorre(
      "desencriptar",
      [&](const unsigned char* datos, uint32_t n) {
        CryptoPP::ArraySource fuente(partes.clave().data(), partes.clave().size(), true);
        CryptoPP::RSAES_OAEP_SHA_Decryptor d(fuente);
        CryptoPP::AutoSeededRandomPool rng;
        parte.CleanNew(d.MaxPlaintextLength(d.FixedCiphertextLength()));
        CryptoPP::DecodingResult r = d.Decrypt(rng, datos, n, parte.data());
        if (!r.isValidCoding) throw Parte_invalida();
        if (!asignar && plano.longitud() + r.messageLength > len_salida) return -2;
        plano.agregar(parte.data(), r.messageLength);
        return 0;
      },
      [&] { return entrega_resultado(plano.datos(), plano.longitud(), salida, len_salida, asignar, -2); });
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
