/*
 * Packs records into a prefixed block and unpacks them again, through compression and an optional
 * cipher that needs set_clave first. codifica works in z_ and c_ and appends to the caller's
 * vector, while decodifica leaves its result in crudo_, valid until the next decodifica.
 */
#include "tools/simcomun/codec_bloques.h"

#include "libqor/codec/cifrado_aes.h"
#include "agent/proto/unidad.h"

Codec_Bloques::Codec_Bloques() : z_(64 * 1024), c_(64 * 1024), crudo_(256 * 1024) {}

void Codec_Bloques::set_clave(const unsigned char* clave, size_t longitud) {
  Cifrado_i* aes = cifrado_.cifra.obtener('3');
  // Set anew on each call, so a failed load also disables an earlier key.
  con_clave_ = aes && aes->set_clave(clave, static_cast<uint32_t>(longitud), 0) == 0;
}

int Codec_Bloques::codifica(const unsigned char* registros, size_t n, unsigned char tipo, bool cifrar,
                            std::vector<unsigned char>& salida) {
  if (cifrar && !con_clave_) return -1;
  const uint32_t cota = Comprime::cota_compresion(static_cast<uint32_t>(n));
  if (z_.size() < cota) z_.resize(cota);
  // Goes in as the room available and comes back as the compressed length.
  uint32_t zlen = static_cast<uint32_t>(z_.size());
  if (compresion_.comprime.comprimir_en(registros, static_cast<uint32_t>(n), z_.data(), zlen, '1') != 0) return -1;
  const unsigned char* carga = z_.data();
  uint32_t clen = zlen;
  if (cifrar) {
    const uint32_t necesita = Cifrado_aes::longitud_cifrada(zlen);
    if (c_.size() < necesita) c_.resize(necesita);
    clen = static_cast<uint32_t>(c_.size());
    if (cifrado_.cifra.cifrar_en(z_.data(), zlen, c_.data(), clen, '3') != 0) return -1;
    carga = c_.data();
  }
  const size_t total = PREFIJO_UNIDAD + clen;
  // Checked before salida grows, so a failed call leaves it as it was.
  if (total > static_cast<size_t>(MAX_BLOQUE)) return -1;
  const size_t base = salida.size();
  salida.resize(base + total);
  escribe_prefijo_bloque(salida.data() + base, static_cast<int>(total), tipo);
  std::copy(carga, carga + clen, salida.begin() + static_cast<long>(base + PREFIJO_UNIDAD));
  return 0;
}

int Codec_Bloques::decodifica(const unsigned char* bloque, size_t n, bool descifrar) {
  // Cleared first, so a failure does not expose the previous block's length.
  len_crudo_ = 0;
  // Without this check the subtraction below would wrap to a huge length.
  if (n < PREFIJO_UNIDAD) return -2;
  const unsigned char* carga = bloque + PREFIJO_UNIDAD;
  uint32_t len = static_cast<uint32_t>(n - PREFIJO_UNIDAD);
  if (descifrar) {
    if (!con_clave_) return -1;
    if (z_.size() < len) z_.resize(len);
    uint32_t zlen = static_cast<uint32_t>(z_.size());
    if (cifrado_.cifra.descifrar_en(carga, len, z_.data(), zlen, '3') != 0) return -1;
    carga = z_.data();
    len = zlen;
  }
  uint32_t rlen = static_cast<uint32_t>(crudo_.size());
  if (compresion_.comprime.descomprimir_en(carga, len, crudo_.data(), rlen, '1') != 0) return -2;
  len_crudo_ = rlen;
  return 0;
}
