/*
 * Moves messages over a stream socket and runs the key exchange that gives both ends a session
 * key. enviar_() writes bare bytes, while recibir_() reads header and payload segments until one
 * does not announce more. In intercambio_claves() each side makes an RSA pair and sends its public
 * key; then the side whose role is SERVICIO enciphers the session key with the peer's public key,
 * and the CLIENTE side deciphers it with its private key. The exchange uses recibir_() directly,
 * which overwrites `header`, so the cipher code is read before the first receive.
 */
#include "libqor/com/com_tcp.h"

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <vector>

#include "libqor/codec/generate_rsa_key_bin.h"
#include "libqor/log/qor_log.h"
#include "libqor/util/utilidades.h"

namespace QOR {

namespace {

// Key-pair generation is serialised across every connection of the process.
std::mutex& candado_generacion() {
  // A function-local static is built on first use, and the language makes that safe when several
  // threads arrive together.
  static std::mutex m;
  return m;
}

// Upper bound of a joined incoming message; a peer announcing more is
// treated as a read error instead of exhausting memory.
constexpr uint64_t kMaxMensaje = 64u * 1024u * 1024u;

// Capacity given to the RSA cipher for a deciphered session key.
constexpr uint32_t kMaxClaveSesion = 1024;

void borra(std::string& s) {
  std::fill(s.begin(), s.end(), '\0');
  s.clear();
}

}  // namespace

Com_TCP::Com_TCP(int rol_, int plazo_intercambio) : Com(rol_), plazo_intercambio_(plazo_intercambio) {}

Com_TCP::~Com_TCP() { descarta_claves(); }

// Drops what the exchange used; the session key in `clave` is not touched. Only the private key is
// overwritten, the other two being public.
void Com_TCP::descarta_claves() {
  borra(clave_privada);
  clave_publica.clear();
  clave_remota.clear();
}

int Com_TCP::enviar_(const unsigned char* buffer, uint32_t longitud, int timeout) {
  if (log) log->log(75, "%s Com_TCP::enviar_(header=%d + len=%d)\n", nombre, 6, static_cast<int>(longitud));
  if (!stream) {
    errno = ENOTCONN;
    if (log) log->log(0, "%s Com_TCP::enviar_(error=%s)\n", nombre, errno_texto().c_str());
    return -1;
  }
  plazo.set(timeout, 0);
  // MSG_NOSIGNAL: a peer that went away gives -1 (EPIPE), not a signal.
  // The socket usually has room: one non-blocking send first, and only what
  // did not go waits (a timed send waits for room before every send).
  ssize_t directo = ::send(stream->get_handle(), buffer, longitud, MSG_DONTWAIT | MSG_NOSIGNAL);
  // A full socket or an interrupted call is not a failure here: `hecho` becomes 0 and send_n below
  // takes the whole buffer.
  if (directo < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
    if (log) log->log(0, "%s Com_TCP::enviar_(error=%s)\n", nombre, errno_texto().c_str());
    return -1;
  }
  const size_t hecho = directo > 0 ? static_cast<size_t>(directo) : 0;
  size_t enviados = 0;
  ssize_t r = static_cast<ssize_t>(hecho);
  if (hecho < longitud) {
    // If 600 of 1000 bytes went at once, this sends the 400 from offset 600 and `r` becomes 1000.
    // A `timeout` of 0 passes a null pointer, which waits without limit.
    const ssize_t resto =
        stream->send_n(buffer + hecho, longitud - hecho, MSG_NOSIGNAL, timeout ? &plazo : nullptr, &enviados);
    r = resto < 0 ? resto : static_cast<ssize_t>(hecho) + resto;
  }
  // A partial write also ends as -1, so a positive result means that the whole slice was written.
  if (r < 0 || static_cast<size_t>(r) != longitud) {
    if (log) log->log(0, "%s Com_TCP::enviar_(error=%s)\n", nombre, errno_texto().c_str());
    return -1;
  }
  if (log) log->log(75, "%s Com_TCP::enviar_(enviados=%d)\n", nombre, static_cast<int>(r));
  return static_cast<int>(r);
}

int Com_TCP::recibir_(unsigned char*& buffer, uint32_t& longitud, int timeout) {
  // Cleared first, so callers can take ownership of `buffer` even after an early return.
  buffer = nullptr;
  longitud = 0;
  if (log) log->log(75, "%s Com_TCP::recibir_ encabezado...(TO=%d)", nombre, timeout);
  if (!stream) {
    errno = ENOTCONN;
    if (log) log->log(0, "%s Com_TCP::recibir_(error=%s)\n", nombre, errno_texto().c_str());
    return -1;
  }
  plazo.set(timeout, 0);
  const ACE_Time_Value* espera = timeout ? &plazo : nullptr;

  struct Segmento {
    std::unique_ptr<unsigned char[]> datos;
    uint32_t longitud;
  };
  std::vector<Segmento> segmentos;
  uint64_t total = 0;
  int rc = 0;
  // The allocations for segments and for the joined message happen inside this try, so running out
  // of memory becomes -1; the unique_ptrs free what had been read.
  try {
    for (;;) {
      Header h;
      h.init();
      if (log)
        log->log(75, "%s Com_TCP::recibir_ encabezado POR %d, H=%d", nombre, 6,
                 static_cast<int>(stream->get_handle()));
      size_t leidos = 0;
      ssize_t r = stream->recv_n(&h, sizeof h, espera, &leidos);
      if (r != static_cast<ssize_t>(sizeof h)) {
        if (log) log->log(0, "%s Com_TCP::recibir_(error=%s)\n", nombre, errno_texto().c_str());
        if (leidos > 0) {  // short header: keep what was complete
          rc = static_cast<int>(leidos);
          break;
        }
        // Nothing of this header arrived: 0 when the peer closed, -1 on an error or time-out.
        // Segments already read are dropped with the vector.
        return static_cast<int>(r);
      }
      rc = static_cast<int>(r);
      const uint32_t n = h.get_longitud();
      if (log) log->log(75, "%s Com_TCP::recibir_=> header OK, faltan (%d)\n", nombre, static_cast<int>(n));
      volcado(90, &h, sizeof h);
      // Each segment replaces the last, so callers find the codes and the continuation of the
      // final one here.
      header = h;
      total += n;
      // Checked before the payload is allocated. The limit is 67108864 bytes, so 1024 full
      // segments of 65535 still pass and another full one is refused.
      if (total > kMaxMensaje) {
        errno = EMSGSIZE;
        if (log) log->log(0, "%s Com_TCP::recibir_(error=%s)\n", nombre, errno_texto().c_str());
        return -1;
      }
      // A zero-length segment still gets an (empty) array.
      std::unique_ptr<unsigned char[]> d(new unsigned char[n]);
      if (n) {
        if (log) log->log(75, "%s Com_TCP::recibir_ datos...\n", nombre);
        r = stream->recv_n(d.get(), n, espera, &leidos);
        if (r != static_cast<ssize_t>(n)) {
          if (log) log->log(0, "%s Com_TCP::recibir_(error=%s)\n", nombre, errno_texto().c_str());
          // A partial count must not get out as it is, because callers take a positive result for
          // success; a close stays 0.
          return r > 0 ? -1 : static_cast<int>(r);
        }
        rc = static_cast<int>(r);
      }
      segmentos.push_back(Segmento{std::move(d), n});
      // Both '0' and '1' end the message, so a key message is not joined with what follows it.
      if (h.continuacion != '2') break;
    }

    if (segmentos.size() == 1) {
      if (log) log->log(0, "%s Com_TCP::recibir_ liberar=%d\n", nombre, 0);
      longitud = segmentos[0].longitud;
      // The only segment is handed over without a copy.
      buffer = segmentos[0].datos.release();
    } else if (segmentos.size() > 1) {
      std::unique_ptr<unsigned char[]> junto(new unsigned char[total]);
      uint64_t pos = 0;
      for (Segmento& s : segmentos) {
        if (s.longitud) std::memcpy(junto.get() + pos, s.datos.get(), s.longitud);
        pos += s.longitud;
        // Each segment is freed once copied, so the memory held falls as the joined message fills.
        s.datos.reset();
        if (log) log->log(0, "%s Com_TCP::recibir_ liberar=%d\n", nombre, 1);
      }
      longitud = static_cast<uint32_t>(total);
      buffer = junto.release();
    }
  } catch (const std::bad_alloc&) {
    if (log) log->log(0, "%s Com_TCP::recibir_ badalloc ERROR new %d\n", nombre, static_cast<int>(total));
    buffer = nullptr;
    longitud = 0;
    return -1;
  }
  // This is the count of the last read, not the message length: segments of 65535 and 4465 bytes
  // give 4465 here and 70000 in `longitud`. An empty last segment gives 6, the header's size, so
  // it is not mistaken for a close.
  return rc;
}

int Com_TCP::envia_mensaje_clave(const unsigned char* d, uint32_t n) {
  // The header has 16 bits for the length, so a longer key could not be announced.
  if (!stream || n > MAX_SEGMENTO) return -1;
  Header h;
  h.tipo = '3';
  h.compresion = header.compresion;
  // The peer's recibir() reads this code and picks the same session cipher for its half of the
  // exchange.
  h.cifrado = header.cifrado;
  h.continuacion = '1';
  h.set_longitud(n);
  // Header and payload leave in one write, without time-out.
  std::vector<unsigned char> mensaje(sizeof h + n);
  std::memcpy(mensaje.data(), &h, sizeof h);
  if (n) std::memcpy(mensaje.data() + sizeof h, d, n);
  const ssize_t r = stream->send_n(mensaje.data(), mensaje.size(), MSG_NOSIGNAL, nullptr, nullptr);
  if (r != static_cast<ssize_t>(mensaje.size())) {
    if (log) log->log(0, "%s Com_TCP::enviar_(error=%s)\n", nombre, errno_texto().c_str());
    return -1;
  }
  return 0;
}

int Com_TCP::genera_par_claves(bool trazas) {
  // Held only while the pair is made; the key is sent after the lock is released, so a slow peer
  // does not hold up other connections.
  std::lock_guard<std::mutex> g(candado_generacion());
  if (trazas && log) log->log(10, "%s Com_TCP::intercambio_claves=>GenerateRSAKeyBin...", nombre);
  if (GenerateRSAKeyBin(clave_privada, clave_publica, 1024) != 0) {
    if (log) log->log(0, "%s Com_TCP::intercambio_claves=>ERROR GENERANDO CLAVES !!!", nombre);
    return -1;
  }
  if (trazas && log) log->log(10, "%s Com_TCP::intercambio_claves=>GenerateRSAKeyBin OK", nombre);
  return 0;
}

int Com_TCP::envia_clave_propia() {
  if (log) {
    log->log(10, "%s Com_TCP::intercambio_claves=>clave privada=(longitud=%d)", nombre,
             static_cast<int>(clave_privada.size()));
    log->log(10, "%s Com_TCP::intercambio_claves=>clave publica=(longitud=%d)", nombre,
             static_cast<int>(clave_publica.size()));
  }
  // Key bytes, public ones included, are never dumped: lengths only.
  if (log) {
    log->log(10, "%s Com_TCP::intercambio_claves=>enviando header a remoto...", nombre);
    log->log(10, "%s Com_TCP::intercambio_claves=>enviando clave a remoto...", nombre);
  }
  if (envia_mensaje_clave(reinterpret_cast<const unsigned char*>(clave_publica.data()),
                          static_cast<uint32_t>(clave_publica.size())) != 0)
    return -1;
  if (log) log->log(10, "%s Com_TCP::intercambio_claves=>enviando clave a remoto=>OK.", nombre);
  return 0;
}

int Com_TCP::envia_clave_sesion(Cifrado_i* rsa, Cifrado_i* sesion, bool servicio) {
  // Slot 1 of the RSA cipher takes the peer's public key and slot 0 this side's private key.
  // `clave_remota` and slot 0 of `sesion` must be filled before this call.
  rsa->set_clave(reinterpret_cast<const unsigned char*>(clave_remota.data()),
                 static_cast<uint32_t>(clave_remota.size()), 1);
  unsigned char* cifrada = nullptr;
  uint32_t n = 0;
  int rc = rsa->encriptar(cifrada, n, sesion->get_clave(0), sesion->get_longitud_clave(0), true);
  // Owns the array only after success; on failure the pointer is not used.
  std::unique_ptr<unsigned char[]> guarda(rc == 0 ? cifrada : nullptr);
  if (rc == 0) {
    if (log) log->log(10, "%s Com_TCP::intercambio_claves=>enviando mi-clave a remoto...", nombre);
    rc = envia_mensaje_clave(guarda.get(), n);
  }
  if (rc != 0) {
    // `servicio` affects only this trace, not the result.
    if (servicio && log) log->log(0, "%s Com_TCP::intercambio_claves=>ERROR ENVIANDO CLAVE", nombre);
    return -1;
  }
  if (log) {
    log->log(10, "%s Com_TCP::intercambio_claves=>enviando mi-clave a remoto=>OK.", nombre);
    log->log(10, "%s Com_TCP::intercambio_claves=>FIN CLAVES", nombre);
  }
  return 0;
}

int Com_TCP::recibe_clave_sesion(Cifrado_i* rsa, Cifrado_i* sesion, char codigo) {
  unsigned char* b = nullptr;
  uint32_t n = 0;
  // recibir() would not do here: it calls clean(), which would drop the pieces that enviar() is
  // still waiting to send.
  const int r = recibir_(b, n, plazo_intercambio_);
  std::unique_ptr<unsigned char[]> mensaje(b);
  if (r <= 0 || !mensaje) return -1;
  rsa->set_clave(reinterpret_cast<const unsigned char*>(clave_privada.data()),
                 static_cast<uint32_t>(clave_privada.size()), 0);
  if (log) log->log(10, "%s Com_TCP::intercambio_claves=>descifrar", nombre);
  CryptoPP::SecByteBlock plano(kMaxClaveSesion);  // wiped when released
  unsigned char* p = plano.data();
  // Goes in as the capacity of `plano` and comes back as the length of the session key.
  uint32_t len = kMaxClaveSesion;
  if (rsa->desencriptar(p, len, mensaje.get(), n, false) != 0) return -1;
  if (log) log->log(10, "%s Com_TCP::intercambio_claves=>longitud final =%d (%c)", nombre, static_cast<int>(len), codigo);
  // The key is stored twice: in the cipher, where cifrar() needs it, and in the connection, where
  // a later exchange can find it.
  sesion->set_clave(plano.data(), len, 0);
  set_clave(plano.data(), len);
  if (log) log->log(10, "%s Com_TCP::intercambio_claves=>FIN CLAVES", nombre);
  return 0;
}

// `modo` says who speaks first and `rol` who supplies the session key. The two ends need opposite
// roles: with equal ones, both would send a session key or both would wait for one.
int Com_TCP::intercambio_claves(int modo, const unsigned char* clave_peer, uint32_t longitud) {
  if (modo != CLIENTE && modo != SERVICIO) return 0;
  // Copied now because recibir_() replaces `header` with the one the peer sent.
  const char codigo = header.cifrado;
  // The cipher under '2' carries the session key across; `sesion` is the one that will use it. If
  // either is not registered, the exchange ends before anything is sent.
  Cifrado_i* rsa = cifrado_pool.cifra.obtener('2');
  Cifrado_i* sesion = cifrado_pool.cifra.obtener(codigo);
  if (log) {
    log->log(10, "%s Com_TCP::intercambio_claves...modocifrado()=%c", nombre, codigo);
    log->log(10, "%s Com_TCP::intercambio_claves cif=%s", nombre, sesion ? sesion->nombre : "");
  }
  if (!rsa || !sesion) return -1;
  // A peer key left by an earlier, failed exchange must not precede this one.
  clave_remota.clear();

  if (modo == CLIENTE) {
    if (log) log->log(10, "%s Com_TCP::intercambio_claves=>MODO CLIENTE (CIFRADO=%c)", nombre, codigo);
    if (genera_par_claves(true) != 0) return -1;
    if (envia_clave_propia() != 0) return -1;
    unsigned char* b = nullptr;
    uint32_t n = 0;
    const int r = recibir_(b, n, plazo_intercambio_);
    std::unique_ptr<unsigned char[]> remota(b);
    if (r <= 0 || !remota) return -1;
    clave_remota.assign(reinterpret_cast<const char*>(remota.get()), n);
    if (log) log->log(10, "%s Com_TCP::intercambio_claves=>recepcion OK.\n", nombre);
    if (rol == SERVICIO) {
      if (log) log->log(10, "%s Com_TCP::intercambio_claves=>ROL=SERVICIO=> envia clave", nombre);
      // The starting side makes a new session key each time, even if `clave` already holds one;
      // the answering side below reuses it.
      if (sesion->generar_clave() != 0) return -1;
      set_clave(sesion->get_clave(0), sesion->get_longitud_clave(0));
      return envia_clave_sesion(rsa, sesion, false);
    }
    if (rol == CLIENTE) {
      if (log) log->log(10, "%s Com_TCP::intercambio_claves=>ROL=CLIENTE=> recibe clave", nombre);
      return recibe_clave_sesion(rsa, sesion, codigo);
    }
    if (log) log->log(10, "%s Com_TCP::intercambio_claves=>FIN CLAVES", nombre);
    return 0;
  }

  if (log) log->log(10, "%s Com_TCP::intercambio_claves=>MODO SERVICIO (CIFRADO=%c)", nombre, codigo);
  // A copy is needed, since the bytes belong to the caller's receive buffer.
  if (clave_peer && longitud) clave_remota.assign(reinterpret_cast<const char*>(clave_peer), longitud);
  if (log) log->log(10, "%s Com_TCP::intercambio_claves=>recibiendo clave de remoto=>OK.", nombre);
  if (genera_par_claves(false) != 0) return -1;
  // The public key must leave before the session key, because the starting side reads the two
  // messages in that order.
  if (envia_clave_propia() != 0) return -1;
  if (rol == SERVICIO) {
    if (longitud_clave != 0) {
      if (log) log->log(10, "%s Com_TCP::intercambio_claves=>clave ya existe => se reutiliza", nombre);
      // The connection may have got its key through set_clave() alone, so the cipher is given it
      // before its slot 0 is read for sending.
      sesion->set_clave(clave.data(), longitud_clave, 0);
    } else {
      if (log) log->log(10, "%s Com_TCP::intercambio_claves=>clave no existe => se genera", nombre);
      if (sesion->generar_clave() != 0) return -1;
      set_clave(sesion->get_clave(0), sesion->get_longitud_clave(0));
    }
    return envia_clave_sesion(rsa, sesion, true);
  }
  // The starting side sends the session key only after it has read the public key sent above.
  if (rol == CLIENTE) return recibe_clave_sesion(rsa, sesion, codigo);
  if (log) log->log(10, "%s Com_TCP::intercambio_claves=>FIN CLAVES", nombre);
  // With a role that is neither of the two, only public keys are exchanged and no session key is
  // set, yet the result is 0.
  return 0;
}

}  // namespace QOR
