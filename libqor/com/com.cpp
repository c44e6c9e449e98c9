/*
 * Holds the pieces of one message and moves them through a send or a receive on top of the
 * transport virtuals. enviar() first runs the key exchange if the cipher needs a key, then has
 * arma_mensaje() turn the pieces into one payload, and passes that to enviar_() in slices.
 * recibir() drops the old pieces and keeps what recibir_() delivers as a single owned piece.
 * `header` is shared by all of this: it holds the owner's codes, and clean() and the transport's
 * reads overwrite it, so the order of calls matters.
 */
#include "libqor/com/com.h"

#include <cstdio>
#include <cstring>
#include <memory>

#include "libqor/log/qor_log.h"

namespace QOR {

Com::Com(int rol_) : rol(rol_) { header.init(); }

Com::~Com() {
  if (log) log->log(75, "%s Com::~Com ...\n", nombre);
  // Pieces are raw pointers, so the vector's own destructor would not free the owned ones.
  clean();
  if (log) log->log(75, "%s Com::~Com=>OK\n", nombre);
  // clave (SecByteBlock) wipes itself; the pools release the cipher keys.
}

void Com::set_nombre(const char* n) {
  std::snprintf(nombre, sizeof nombre, "%s", n ? n : "");
}

bool Com::traza(int nivel) const { return log && log->nivel >= nivel; }

void Com::volcado(int nivel, const void* d, uint32_t n) const {
  // traza() also rules out a null log, which is why `log` is used here without its own test.
  if (traza(nivel) && d) log->dump(nivel, 0, d, n);
}

void Com::set_puntero(const void* d, uint32_t longitud, int cont) {
  // clean() also resets the header, so compression and cipher codes must be set after the first
  // piece; codes set earlier fall back to '0'.
  if (cont == 0) clean();
  datos.push_back(Pieza{static_cast<unsigned char*>(const_cast<void*>(d)), longitud, false});
  if (log) log->log(75, "%s Com::set_puntero(len=%d, cont=%d)\n", nombre, static_cast<int>(longitud), cont);
}

void Com::clean() {
  if (log) log->log(75, "%s Com::clean() size=%d\n", nombre, static_cast<int>(datos.size()));
  for (auto it = datos.rbegin(); it != datos.rend(); ++it)
    if (it->propio) delete[] it->datos;
  datos.clear();
  if (log) log->log(75, "%s Com::clean() header => init\n", nombre);
  header.init();
  if (log) log->log(75, "%s Com::clean() header=>init=>OK\n", nombre);
}

unsigned char* Com::get_item(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= datos.size()) return nullptr;
  return datos[i].datos;
}

int Com::longitud_total(int i) const {
  if (i < 0 || static_cast<size_t>(i) >= datos.size()) return -1;
  uint64_t total = 0;
  // `i` only decides whether there is an answer: with pieces of 10 and 20 bytes, both index 0 and
  // index 1 give 30.
  for (const Pieza& p : datos) total += p.longitud;
  return static_cast<int>(total);
}

void Com::set_clave(const unsigned char* c, uint32_t n) {
  // A null or empty key clears the stored one. The resulting length 0 is what the exchange in
  // Com_TCP takes to mean that no session key exists yet.
  if (c && n)
    clave.Assign(c, n);
  else
    clave.CleanNew(0);
  longitud_clave = static_cast<uint32_t>(clave.size());
}

int Com::set_clave_cifrado(const unsigned char* c, uint32_t n, char codigo) {
  // Only the cipher's slot changes; `clave`, the connection's own copy, is left as it is.
  Cifrado_i* cif = cifrado_pool.cifra.obtener(codigo);
  return cif ? cif->set_clave(c, n, 0) : -1;
}

void Com::set_log(qorLog* nuevo) {
  if (log && !nuevo) log->log(99, "LOGGING OFF...");
  if (!log && nuevo) nuevo->log(99, "LOGGING ON...");
  log = nuevo;
}

unsigned char* Com::arma_mensaje(int plano, uint32_t& longitud) {
  // The codes chosen by the owner, taken before any exchange rewrites the
  // header with what the peer sent.
  const char compresion = plano ? '0' : header.compresion;
  const char cifrado = header.cifrado;
  std::vector<const unsigned char*> ptrs;
  std::vector<uint32_t> lens;
  ptrs.reserve(datos.size());
  lens.reserve(datos.size());
  uint64_t entrada = 0;
  for (const Pieza& p : datos) {
    ptrs.push_back(p.datos);
    lens.push_back(p.longitud);
    entrada += p.longitud;
  }
  longitud = static_cast<uint32_t>(entrada);
  unsigned char* comprimido;
  // A single piece uses the one-buffer call; several pieces, or none, go through the array form.
  if (datos.size() == 1) {
    if (log) log->log(75, "%s Com::enviar()=> ZIP => longitud=%d\n", nombre, static_cast<int>(longitud));
    comprimido = compresion_pool.comprime.comprimir(ptrs[0], longitud, compresion);
  } else {
    comprimido = compresion_pool.comprime.comprimir(ptrs.data(), lens.data(), static_cast<int>(ptrs.size()),
                                                    longitud, compresion);
  }
  if (!comprimido) return nullptr;
  if (log)
    log->log(75, "%s Com::enviar()=>LONG ENTRADA=%d => COMPRESION => LONG =%d", nombre, static_cast<int>(entrada),
             static_cast<int>(longitud));
  volcado(99, comprimido, longitud);
  if (plano || cifrado == '0') return comprimido;

  const uint32_t len_comprimido = longitud;
  // `longitud` enters as the compressed length and leaves as the enciphered one, hence the copy
  // kept above for the trace.
  unsigned char* cifrado_ = cifrado_pool.cifra.cifrar(comprimido, longitud, cifrado);
  // Freed before the result is tested, so a failed cipher call does not leak it.
  delete[] comprimido;
  if (!cifrado_) return nullptr;
  if (log)
    log->log(75, "%s Com::enviar()=>LONG ENTRADA=%d => CIFRADO => LONG =%d", nombre,
             static_cast<int>(len_comprimido), static_cast<int>(longitud));
  volcado(99, cifrado_, longitud);
  return cifrado_;
}

int Com::enviar(int plano, int timeout) {
  if (log) log->log(75, "%s Com::enviar()\n", nombre);
  const char compresion = header.compresion;
  const char cifrado = header.cifrado;
  bool ya = true;
  if (!hubo_intercambio_) {
    Cifrado_i* c = cifrado_pool.cifra.obtener(cifrado);
    // An unregistered code skips the exchange. If it is not '0' and `plano` is 0, cifrar() then
    // finds no codec and the send ends with -1.
    const bool requiere = c && c->requiere_clave(0);
    if (log)
      log->log(75, "%s Com::enviar() hubo_intercambio_=%d, modocifrado()=%c, requiere-clave()=%d\n", nombre,
               hubo_intercambio_ ? 1 : 0, cifrado, requiere ? 1 : 0);
    if (requiere) {
      ya = false;
      if (log) log->log(75, "%s Com::enviar()=>llamando intercambio_claves(Com::CLIENTE)\n", nombre);
      // CLIENTE here means the side that starts the exchange, whatever `rol` says; `rol` decides
      // who supplies the session key.
      const int rc = intercambio_claves(CLIENTE, nullptr, 0);
      // The exchange reads key messages into the header: restore the codes
      // this message is to be sent with.
      header.compresion = compresion;
      header.cifrado = cifrado;
      header.continuacion = '0';
      header.set_longitud(0);
      // Tested after the header is restored, so a failed exchange leaves the codes and pieces
      // ready for another enviar(), which starts the exchange again.
      if (rc != 0) {
        if (log) log->log(5, "%s Com::enviar()=>intercambio_claves(Com::CLIENTE) ERROR\n", nombre);
        return -1;
      }
      if (log) log->log(75, "%s Com::enviar()=>intercambio_claves(Com::CLIENTE) EXITOSO\n", nombre);
      hubo_intercambio_ = true;
    }
  }
  if (ya && log) log->log(95, "%s Com::enviar()=>intercambio_claves(Com::CLIENTE) YA EFECTUADO\n", nombre);

  uint32_t total = 0;
  std::unique_ptr<unsigned char[]> carga(arma_mensaje(plano, total));
  if (!carga) return -1;

  uint32_t restante = total, offset = 0;
  int rc = 0;
  // The body runs at least once, so an empty payload also reaches enviar_().
  do {
    uint32_t n;
    // A payload of 70000 bytes goes as 65535 with '2' and 4465 with '0'; one of exactly 65535 is a
    // single slice with '0'.
    if (restante > MAX_SEGMENTO) {
      n = MAX_SEGMENTO;
      header.continuacion = '2';
    } else {
      n = restante;
      header.continuacion = '0';
    }
    header.set_longitud(n);
    const int r = enviar_(carga.get() + offset, n, timeout);
    // The failing result replaces the count so far, so the caller does not learn how many bytes
    // had already gone out.
    if (r <= 0) {
      rc = r;
      break;
    }
    offset += static_cast<uint32_t>(r);
    restante -= static_cast<uint32_t>(r);
    rc = static_cast<int>(offset);
    if (log)
      log->log(75, "%s Com::enviar() ENVIADO=%d RESTANTE=%d TOTAL=%d\n", nombre, static_cast<int>(offset),
               static_cast<int>(restante), static_cast<int>(total));
  } while (restante > 0);
  if (log) log->log(75, "%s Com::enviar() RC=%d\n", nombre, rc);
  return rc;
}

int Com::recibir(int timeout) {
  for (;;) {
    if (log) log->log(75, "%s Com::recibir()\n", nombre);
    clean();
    unsigned char* b = nullptr;
    uint32_t n = 0;
    const int rc = recibir_(b, n, timeout);
    // Takes the array before the result is looked at, so each return below frees it.
    std::unique_ptr<unsigned char[]> buf(b);
    if (rc == 0 || rc == -1) {
      if (log) log->log(0, "%s Com::recibir() ERROR RC=%d\n", nombre, rc);
      return rc;
    }
    // recibir_() left the last header read in `header`; its cipher code also tells the exchange
    // which session cipher the peer wants.
    if (header.continuacion == '1') {
      // The peer's public key: answer the exchange, then read the message.
      if (intercambio_claves(SERVICIO, buf.get(), n) != 0) return -1;
      hubo_intercambio_ = true;
      if (log) log->log(75, "%s Com::recibir_de_nuevo\n", nombre);
      continue;
    }
    if (log) {
      log->log(75, "%s Com::recibir() descifrar (%c) LEN=%d...\n", nombre, header.cifrado, static_cast<int>(n));
      log->log(75, "%s Com::recibir() Cifrado Nulo...\n", nombre);
      log->log(75, "%s Com::recibir() Compresion Nula...\n", nombre);
    }
    // A positive result can come without an array: Com_TCP::recibir_() returns the bytes read of a
    // short header when no segment was complete.
    if (!buf) {
      if (log) log->log(0, "%s Com::recibir() ERROR EN DESCOMPRESION\n", nombre);
      return -1;
    }
    volcado(99, buf.get(), n);
    datos.push_back(Pieza{buf.get(), n, true});
    // Released only after push_back has succeeded; if that throws, `buf` still owns the array.
    buf.release();
    return static_cast<int>(n);
  }
}

}  // namespace QOR
