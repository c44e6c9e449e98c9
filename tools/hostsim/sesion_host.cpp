/*
 * Serves one connection with a single loop in ejecuta, which waits for input or the next due time,
 * then handles received units, steps queued from outside, the heartbeat and the script, in that
 * order. Received bytes go through divisor_ to procesa, which sorts them into presentations,
 * records, blocks and heartbeats. Replies, echoes and scripted bytes gather in salida_, and
 * envia_salida writes them out. The session thread owns all of this state; other threads reach it
 * through the atomic flags and the queue guarded by m_.
 */
#include "tools/hostsim/sesion_host.h"

#include <poll.h>
#include <sys/socket.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>

#include "agent/proto/respuesta_7.h"
#include "agent/proto/unidad.h"
#include "tools/simcomun/fecha_hora.h"

namespace {

// The steady clock keeps heartbeat and script times right when the system clock is changed.
long long ahora_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace

Sesion_Host::Sesion_Host(int numero, Descriptor fd, const Opciones_Host& opciones,
                         const std::vector<Paso_Guion>& guion, std::atomic<long long>& proxima_sesion,
                         Estadisticas_Host& stats, Salida& salida)
    : numero_(numero),
      fd_(std::move(fd)),
      o_(opciones),
      guion_(guion),
      proxima_sesion_(proxima_sesion),
      stats_(stats),
      out_(salida),
      divisor_(opciones.fix ? DivisorUnidades::Modo::fix : DivisorUnidades::Modo::registros) {
  salida_.reserve(1 << 16);
  eco_crudo_.reserve(Codec_Bloques::MAX_CRUDO + MAX_UNIDAD);
  // Without a reply to wait for, the script starts with the session.
  if (!o_.responder || o_.fix) {
    paso_guion_ = 0;
    momento_paso_ = guion_.empty() ? 0 : ahora_ms() + guion_[0].espera_ms;
  } else {
    // An index equal to the script's size means that no step is pending; ejecuta then leaves
    // momento_paso_ unread.
    paso_guion_ = guion_.size();  // started by the reply
  }
}

// The flag is raised before the join, otherwise the join would last until the peer hung up. A
// session that was never started has no thread to join.
Sesion_Host::~Sesion_Host() {
  cierra();
  if (hilo_.joinable()) hilo_.join();
}

void Sesion_Host::inicia() { hilo_ = std::thread([this] { ejecuta(); }); }

void Sesion_Host::encola_paso(const Paso_Guion& paso) {
  std::lock_guard<std::mutex> g(m_);
  pasos_externos_.push_back(paso);
}

// The buffer is emptied even when the write fails, as callers end the session on false and nothing
// is retried.
bool Sesion_Host::envia_salida() {
  if (salida_.empty()) return true;
  const bool ok = envia_todo(fd_.fd(), salida_.data(), salida_.size());
  if (ok) stats_.bytes_tx += salida_.size();
  salida_.clear();
  if (!ok) out_.linea("ERROR %d escritura fallida: %s", numero_, std::strerror(errno));
  return ok;
}

// Builds the reply and, for cipher S, loads the session key that later blocks use. It runs for a
// received presentation and for a scripted "respuesta" step, which takes the last mercado_ seen,
// or "0000" before any.
void Sesion_Host::responde(const char* mercado) {
  char sesion[16];
  // The counter is shared by the sessions and atomic, so two replies at once take different
  // numbers. The modulo keeps ten digits: 1 gives 0000000001, and 10000000000 wraps to 0000000000.
  std::snprintf(sesion, sizeof sesion, "%010lld", proxima_sesion_++ % 10000000000LL);
  std::string fh = fecha_hora_local();
  // Replaces yymmdd and keeps the local hhmmss.
  if (!o_.fecha.empty()) fh.replace(0, 6, o_.fecha);
  unsigned char r[LONGITUD_RESPUESTA_7];
  construye_respuesta_7(r, mercado, fh.c_str(), sesion, o_.cifrado);
  salida_.insert(salida_.end(), r, r + sizeof r);
  cifra_ = o_.cifrado == 'S';
  if (cifra_) {
    unsigned char clave[LONGITUD_CLAVE_SESION];
    // The key depends on the same fh that was put in the reply, so a second call to the clock here
    // could give a different key.
    deriva_clave_sesion(o_.texto_clave.c_str(), fh.c_str(), clave);
    codec_.set_clave(clave, sizeof clave);
    std::memset(clave, 0, sizeof clave);
  }
  respondida_ = true;
  out_.linea("RESPUESTA %d sesion=%s fecha=%.6s cifrado=%c", numero_, sesion, fh.c_str(), o_.cifrado);
  // Starts the script if none is pending. A "respuesta" step inside the script does not restart
  // it, because paso_guion_ still points at that step; a reply after the script has finished plays
  // it again.
  if (!guion_.empty() && paso_guion_ >= guion_.size()) {
    paso_guion_ = 0;
    momento_paso_ = ahora_ms() + guion_[0].espera_ms;
  }
}

// Turns the gathered records into one block. Type 3 is enciphered when the reply announced S, type
// 1 is not. A batch that cannot be built is counted as an error and dropped, and the session goes
// on.
void Sesion_Host::vacia_eco() {
  if (eco_crudo_.empty()) return;
  const unsigned char tipo = o_.eco == Opciones_Host::Eco::bloque3 ? 3 : 1;
  if (codec_.codifica(eco_crudo_.data(), eco_crudo_.size(), tipo, tipo == 3 && cifra_, salida_) != 0) {
    ++stats_.errores;
    out_.linea("ERROR %d no se pudo armar el bloque de eco (%zu bytes)", numero_, eco_crudo_.size());
  }
  eco_crudo_.clear();
}

void Sesion_Host::eco_registro(const unsigned char* p, size_t n) {
  switch (o_.eco) {
    case Opciones_Host::Eco::ninguno:
      break;
    case Opciones_Host::Eco::registro:
      salida_.insert(salida_.end(), p, p + n);
      break;
    case Opciones_Host::Eco::bloque1:
    case Opciones_Host::Eco::bloque3:
      // Flushing before the append keeps records whole and in order. With 112 records of 80 bytes
      // waiting (8960), one more would make 9040, over 9000, so the 112 leave as a block and the
      // new one starts the next batch.
      if (eco_crudo_.size() + n > Codec_Bloques::MAX_CRUDO) vacia_eco();
      eco_crudo_.insert(eco_crudo_.end(), p, p + n);
      break;
  }
}

bool Sesion_Host::procesa_registro(const unsigned char* p, size_t n, bool dentro_de_bloque) {
  // Inside a block the 0007 test is skipped, so such a message counts there as an ordinary record.
  if (!dentro_de_bloque && es_mensaje_7(p, n)) {
    Presentacion pr;
    if (lee_presentacion(p, n, pr)) {
      ++stats_.presentaciones;
      // A presentation marks the session as having had data, which matters for --once, but does
      // not add to unidades_.
      hubo_datos_ = true;
      mercado_ = pr.mercado;
      out_.linea("PRESENTACION %d mercado=%s fecha=%s version=%s agente=%s", numero_, pr.mercado, pr.fecha_hora,
                 pr.version.c_str(), pr.agente_id);
      if (o_.responder) responde(pr.mercado);
      return true;
    }
    ++stats_.errores;
    out_.linea("ERROR %d mensaje 0007 mal formado: %s", numero_, hexa_corto(p, n, 48).c_str());
    return true;
  }
  ++stats_.registros;
  hubo_datos_ = true;
  // A block was already counted as one unit by procesa_bloque, so its records are not counted
  // again for --close-after.
  if (!dentro_de_bloque) ++unidades_;
  if (o_.detalle)
    out_.linea("RX %d %sREGISTRO %zu %s", numero_, dentro_de_bloque ? "  " : "", n,
               texto_visible(p + 4, n - 4, false).c_str());
  eco_registro(p, n);
  return true;
}

// A block that cannot be opened is counted and reported, yet the session continues, since the
// splitter already knows where the next unit starts.
bool Sesion_Host::procesa_bloque(const unsigned char* p, const Unidad& u) {
  ++stats_.bloques;
  ++unidades_;
  hubo_datos_ = true;
  const bool descifrar = u.tipo_bloque == 2;
  if (descifrar && !codec_.tiene_clave()) {
    ++stats_.errores;
    out_.linea("ERROR %d bloque tipo 2 sin clave de sesion (%zu bytes)", numero_, u.longitud);
    return true;
  }
  const int rc = codec_.decodifica(p, u.longitud, descifrar);
  if (rc != 0) {
    ++stats_.errores;
    out_.linea("ERROR %d bloque tipo %d de %zu bytes: %s", numero_, u.tipo_bloque, u.longitud,
               rc == -1 ? "no se pudo descifrar" : "no se pudo descomprimir");
    return true;
  }
  // These records lie in the codec's own buffer. Echoing them may call codifica in the middle of
  // the walk, which is fine because it works in other buffers; a decodifica call here would
  // overwrite them.
  const unsigned char* r = codec_.registros();
  size_t resto = codec_.longitud_registros();
  if (o_.detalle) out_.linea("RX %d BLOQUE tipo=%d %zu bytes, %zu de registros", numero_, u.tipo_bloque, u.longitud, resto);
  while (resto > 0) {
    Unidad ur;
    const int n = siguiente_unidad(r, resto, ur);
    // Records ahead of the bad spot have already been processed and echoed; the rest of the block
    // is skipped.
    if (n <= 0 || ur.clase != ClaseUnidad::registro) {
      ++stats_.errores;
      out_.linea("ERROR %d bloque con contenido que no son registros enteros: %s", numero_, hexa_corto(r, resto).c_str());
      return true;
    }
    procesa_registro(r, static_cast<size_t>(n), true);
    r += n;
    resto -= static_cast<size_t>(n);
  }
  return true;
}

bool Sesion_Host::procesa() {
  const unsigned char* p = nullptr;
  Unidad u;
  int r;
  while ((r = divisor_.siguiente(p, u)) == 1) {
    // In FIX mode the unit is echoed as received for any echo setting other than none, without
    // presentation or block handling.
    if (o_.fix) {
      ++(u.clase == ClaseUnidad::bloque ? stats_.bloques : stats_.registros);
      ++unidades_;
      hubo_datos_ = true;
      if (o_.detalle) out_.linea("RX %d FIX %zu %s", numero_, u.longitud, texto_visible(p, u.longitud, true).c_str());
      if (o_.eco != Opciones_Host::Eco::ninguno) salida_.insert(salida_.end(), p, p + u.longitud);
    } else if (u.clase == ClaseUnidad::latido) {
      ++stats_.latidos;
      if (o_.detalle) out_.linea("RX %d LATIDO", numero_);
    } else if (u.clase == ClaseUnidad::bloque) {
      procesa_bloque(p, u);
    } else {
      procesa_registro(p, u.longitud, false);
    }
    // The echo is sent before closing, and later units in the buffer stay unprocessed: with
    // --close-after 3 and five records in one read, three are echoed.
    if (o_.cerrar_tras > 0 && unidades_ >= o_.cerrar_tras) {
      vacia_eco();
      envia_salida();
      out_.linea("CERRANDO %d tras %ld unidades", numero_, unidades_);
      return false;
    }
  }
  // The echo batch is closed after each read, so records do not wait for more input to fill a
  // block.
  vacia_eco();
  if (r < 0) {
    ++stats_.errores;
    out_.linea("ERROR %d flujo invalido, se cierra la sesion: %s", numero_,
               hexa_corto(divisor_.datos_pendientes(), divisor_.pendientes()).c_str());
    return false;
  }
  return true;
}

bool Sesion_Host::ejecuta_paso(const Paso_Guion& paso) {
  switch (paso.accion) {
    case Paso_Guion::Accion::cerrar:
      out_.linea("CERRANDO %d por guion", numero_);
      return false;
    case Paso_Guion::Accion::respuesta:
      responde(mercado_.c_str());
      break;
    case Paso_Guion::Accion::enviar:
      // A failed step does not end the session; items generated before the failure are still sent.
      if (!genera_paso(paso, codec_, cifra_, secuencia_, salida_)) {
        ++stats_.errores;
        out_.linea("ERROR %d no se pudo generar el paso del guion", numero_);
      }
      if (o_.detalle) out_.linea("TX %d GUION %zu bytes", numero_, salida_.size());
      break;
  }
  return envia_salida();
}

void Sesion_Host::ejecuta() {
  const int fd = fd_.fd();
  sin_retardo(fd);
  long long proximo_latido = o_.latido_ms > 0 ? ahora_ms() + o_.latido_ms : 0;
  bool sigue = true;
  while (sigue && !cerrar_) {
    long long ahora = ahora_ms();
    // The 50 ms cap is there because neither cierra nor encola_paso wakes poll. A heartbeat due in
    // 20 ms shortens the wait to 20, one due in 300 leaves it at 50, and an overdue one makes it
    // 0.
    long long espera = 50;
    if (proximo_latido) espera = std::min(espera, std::max(0LL, proximo_latido - ahora));
    if (paso_guion_ < guion_.size()) espera = std::min(espera, std::max(0LL, momento_paso_ - ahora));
    pollfd pf{fd, POLLIN, 0};
    const int pr = ::poll(&pf, 1, static_cast<int>(espera));
    if (pr < 0 && errno != EINTR) break;
    if (pr > 0) {
      const ssize_t n = ::recv(fd, divisor_.espacio(), divisor_.libre(), 0);
      if (n == 0) {
        out_.linea("DESCONEXION %d el peer cerro la conexion", numero_);
        break;
      }
      if (n < 0) {
        if (errno == EINTR) continue;
        out_.linea("DESCONEXION %d %s", numero_, std::strerror(errno));
        break;
      }
      stats_.bytes_rx += static_cast<uint64_t>(n);
      divisor_.agrega(static_cast<size_t>(n));
      sigue = procesa();
      // Sent even when procesa asked to end, so that echoes of the valid units before an invalid
      // one still go out.
      if (!envia_salida()) break;
      if (!sigue) break;
    }
    // Steps sent from the control input.
    for (;;) {
      Paso_Guion paso;
      {
        // The lock covers just the removal; holding it during the write would make encola_paso
        // wait for a slow peer.
        std::lock_guard<std::mutex> g(m_);
        if (pasos_externos_.empty()) break;
        paso = std::move(pasos_externos_.front());
        pasos_externos_.pop_front();
      }
      if (!ejecuta_paso(paso)) {
        sigue = false;
        break;
      }
    }
    // Read again because handling input and queued steps may have taken time.
    ahora = ahora_ms();
    if (sigue && proximo_latido && ahora >= proximo_latido) {
      salida_.insert(salida_.end(), LATIDO, LATIDO + LONGITUD_LATIDO);
      ++stats_.latidos_enviados;
      if (o_.detalle) out_.linea("TX %d LATIDO", numero_);
      sigue = envia_salida();
      // Counted from now, so missed heartbeats are not sent in a burst.
      proximo_latido = ahora + o_.latido_ms;
    }
    // Each delay runs from the pass that played the previous step. With delays 0, 0 and 500, the
    // first two play in one pass and the third 500 ms later.
    while (sigue && paso_guion_ < guion_.size() && ahora >= momento_paso_) {
      sigue = ejecuta_paso(guion_[paso_guion_]);
      if (++paso_guion_ < guion_.size()) momento_paso_ = ahora + guion_[paso_guion_].espera_ms;
    }
  }
  if (hubo_datos_) ++stats_.sesiones_con_datos_terminadas;
  out_.linea("FIN %d unidades=%ld", numero_, unidades_);
  ::shutdown(fd, SHUT_RDWR);
  fd_.cierra();
  // Must stay last: once it is set, the main thread may destroy this object after joining.
  terminada_ = true;
}
