#include "agent/proto/armador_bloques.h"

#include <cstring>

#include "agent/proto/unidad.h"

ArmadorBloques::ArmadorBloques() = default;

void ArmadorBloques::agrega(const unsigned char* p, size_t n) {
  if (out_.bytes.size() < out_.largo + n) out_.bytes.resize((out_.largo + n) * 2);
  std::memcpy(out_.bytes.data() + out_.largo, p, n);
  out_.largo += n;
}

int ArmadorBloques::arma(const unsigned char* datos, size_t n, bool cifrar, unsigned char tipo_plano,
                          unsigned char tipo_cifrado) {
  out_.piezas.clear();
  out_.largo = 0;
  out_.division = false;
  datos_ = datos;
  cifrar_ = cifrar;
  tipo_plano_ = tipo_plano;
  tipo_cifrado_ = tipo_cifrado;

  if (n == 0) return OK;
  // The whole run is encoded as one block first; the record boundaries are
  // looked for only when it does not fit and has to be split.
  n_ = n;
  limites_.clear();
  limites_.push_back(0);
  limites_.push_back(n);
  unidades_medidas_ = false;

  int rc = codifica(0, 1);
  if (rc != OK) out_.piezas.clear();
  return rc;
}

void ArmadorBloques::mide_unidades() {
  // Anything that does not measure as a whole unit is carried as one opaque
  // piece up to the end.
  limites_.clear();
  size_t off = 0;
  while (off < n_) {
    limites_.push_back(off);
    Unidad u;
    int l = siguiente_unidad(datos_ + off, n_ - off, u);
    off = l > 0 ? off + static_cast<size_t>(l) : n_;
  }
  limites_.push_back(n_);
  unidades_medidas_ = true;
}

// Encodes records [desde, hasta) (indices into limites_).
int ArmadorBloques::codifica(size_t desde, size_t hasta) {
  const unsigned char* p = datos_ + limites_[desde];
  const uint32_t n = static_cast<uint32_t>(limites_[hasta] - limites_[desde]);

  uint32_t zlen = Comprime::cota_compresion(n);
  if (comprimido_.size() < zlen) comprimido_.resize(zlen);
  if (compresion_.comprime.comprimir_en(p, n, comprimido_.data(), zlen, '1') != 0 || zlen == 0)
    return ERROR_COMPRESION;

  const unsigned char* payload = comprimido_.data();
  uint32_t plen = zlen;
  if (cifrar_) {
    uint32_t clen = zlen + 64;
    if (cifrado_buf_.size() < clen) cifrado_buf_.resize(clen);
    if (cifrado_.cifra.cifrar_en(comprimido_.data(), zlen, cifrado_buf_.data(), clen, '3') != 0 ||
        clen == 0)
      return ERROR_CIFRADO;
    payload = cifrado_buf_.data();
    plen = clen;
  }

  const size_t total = static_cast<size_t>(plen) + PREFIJO_UNIDAD;
  if (total <= static_cast<size_t>(MAX_BLOQUE)) {
    unsigned char prefijo[PREFIJO_UNIDAD];
    escribe_prefijo_bloque(prefijo, static_cast<int>(total), cifrar_ ? tipo_cifrado_ : tipo_plano_);
    size_t inicio = out_.largo;
    agrega(prefijo, PREFIJO_UNIDAD);
    agrega(payload, plen);
    out_.piezas.push_back(Pieza{inicio, total, true});
    out_.ultimo_payload = plen;
    return OK;
  }

  if (!unidades_medidas_) {
    // The whole run did not fit: from here on by records.
    mide_unidades();
    desde = 0;
    hasta = limites_.size() - 1;
  }
  if (hasta - desde == 1) {
    // One record that cannot be carried in any block: it travels as itself.
    size_t inicio = out_.largo;
    agrega(p, n);
    out_.piezas.push_back(Pieza{inicio, n, false});
    return OK;
  }

  // Too long for four digits: split into runs sized after the ratio just
  // seen (a little under the limit), at record boundaries, in order.
  out_.division = true;
  size_t partes = total / 9000 + 1;
  if (partes < 2) partes = 2;
  if (partes > hasta - desde) partes = hasta - desde;
  size_t inicio_parte = desde;
  for (size_t k = 1; k <= partes; ++k) {
    size_t objetivo = limites_[desde] + (static_cast<size_t>(n) * k) / partes;
    size_t fin = inicio_parte + 1;
    while (fin < hasta && limites_[fin] < objetivo) ++fin;
    if (k == partes) fin = hasta;
    if (fin <= inicio_parte) continue;
    int rc = codifica(inicio_parte, fin);
    if (rc != OK) return rc;
    inicio_parte = fin;
    if (inicio_parte >= hasta) break;
  }
  return OK;
}
