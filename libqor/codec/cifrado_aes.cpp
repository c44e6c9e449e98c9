/*
 * Enciphers and deciphers with the key in slot 0 and an initialisation vector parsed from the
 * build's hexadecimal text at compile time. Enciphering knows its output size beforehand and opens
 * the destination first; deciphering learns it only after the padding is removed, so it collects
 * the plaintext in a scratch buffer. Library exceptions are turned into return codes and do not
 * leave these methods.
 */
#include "libqor/codec/cifrado_aes.h"
#include "libqor/util/utilidades.h"

#include <cryptopp/aes.h>
#include <cryptopp/filters.h>
#include <cryptopp/modes.h>
#include <cryptopp/osrng.h>

#include <cstdio>
#include <exception>
#include <new>

#ifndef ZEV_AES_IV
#error "ZEV_AES_IV (32 hexadecimal digits) must be defined by the build"
#endif

namespace {

// 33 counts the 32 digits and the closing null character.
static_assert(sizeof(ZEV_AES_IV) == 33, "ZEV_AES_IV must be 32 hexadecimal digits");

constexpr int valor_hexa(char c) {
  return (c >= '0' && c <= '9') ? c - '0'
         : (c >= 'A' && c <= 'F') ? c - 'A' + 10
         : (c >= 'a' && c <= 'f') ? c - 'a' + 10
                                  : -1;
}

struct Vector_iv {
  unsigned char b[16] = {};
  bool valido = true;
};

// Joins two digits into each byte: "A7" gives 10 * 16 + 7 = 167. A bad digit clears valido, and
// the masks keep the arithmetic in range until the static_assert below stops the build.
constexpr Vector_iv lee_iv(const char* s) {
  Vector_iv v;
  for (int i = 0; i < 16; ++i) {
    int alto = valor_hexa(s[2 * i]), bajo = valor_hexa(s[2 * i + 1]);
    if (alto < 0 || bajo < 0) v.valido = false;
    v.b[i] = static_cast<unsigned char>((alto & 15) * 16 + (bajo & 15));
  }
  return v;
}

constexpr Vector_iv kIv = lee_iv(ZEV_AES_IV);
static_assert(kIv.valido, "ZEV_AES_IV must be 32 hexadecimal digits");

}  // namespace

Cifrado_aes::Cifrado_aes() : Cifrado_i('3', "AES-Rijndael", 1) {}

const unsigned char* Cifrado_aes::iv() { return kIv.b; }

int Cifrado_aes::ida(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
                     const uint32_t* longitudes, int cantidad, bool asignar) {
  const CryptoPP::SecByteBlock& k = clave(0);
  if (k.empty()) return -3;
  // Summed in 64 bits, since several 32-bit lengths together can pass 4 GiB. With pieces of 10 and
  // 6 bytes the total is 16 and n is 32, because a full block of padding is added.
  uint64_t total = 0;
  for (int i = 0; i < cantidad; ++i) total += longitudes[i];
  // PKCS#7 always adds 1..16 bytes: the output length is known beforehand,
  // so the result is written straight into its destination.
  const uint64_t n = 16u * (total / 16u + 1u);
  Destino_directo destino;
  if (int rc = destino.abre(salida, len_salida, n, asignar, -2, -5)) return rc;
  try {
    CryptoPP::CBC_Mode<CryptoPP::AES>::Encryption e(k.data(), k.size(), kIv.b);
    // The filter owns the sink and deletes it; the sink writes into the destination's memory and
    // does not own that.
    CryptoPP::StreamTransformationFilter f(e, new CryptoPP::ArraySink(destino.datos(), n));
    alimenta_filtro(f, piezas, longitudes, cantidad);
  } catch (const std::exception&) {
    return -5;
  }
  // Reached only when the filter finished without throwing, so a partial result is not delivered.
  destino.entrega(salida, len_salida, static_cast<uint32_t>(n));
  return 0;
}

int Cifrado_aes::vuelta(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                        uint32_t len_entrada, bool asignar) {
  const CryptoPP::SecByteBlock& k = clave(0);
  if (k.empty()) return -3;
  try {
    trabajo_.vaciar();
    // The plaintext is always shorter than the input, so this room is enough.
    trabajo_.reservar(len_entrada);
    CryptoPP::CBC_Mode<CryptoPP::AES>::Decryption d(k.data(), k.size(), kIv.b);
    return filtra_y_entrega<CryptoPP::StreamTransformationFilter>(trabajo_, &entrada, &len_entrada, 1, salida,
                                                                  len_salida, asignar, -2, d);
  } catch (const std::exception& e) {
    fprintf(stderr, "%s:Crypt_aes::desencriptar ==>%s\n", fecha_hora_texto().c_str(), e.what());
    return -5;
  }
}

// Each random byte becomes two characters, high half first: 0x3F is stored as "3F". AES therefore
// runs with a 32-byte key. The temporaries are SecByteBlock, which wipes them on release, also
// when an exception is thrown.
int Cifrado_aes::generar_clave() {
  static const char kHexa[] = "0123456789ABCDEF";
  try {
    CryptoPP::AutoSeededRandomPool rng;
    CryptoPP::SecByteBlock bytes(16), texto(32);
    rng.GenerateBlock(bytes, bytes.size());
    for (size_t i = 0; i < 16; ++i) {
      texto[2 * i] = static_cast<unsigned char>(kHexa[bytes[i] >> 4]);
      texto[2 * i + 1] = static_cast<unsigned char>(kHexa[bytes[i] & 15]);
    }
    return set_clave(texto.data(), static_cast<uint32_t>(texto.size()), 0);
  } catch (const std::exception&) {
    return -1;
  }
}
