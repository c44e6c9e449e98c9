/*
 * Probes the central host and, when it answers, opens the local listener for clients. svc repeats
 * the round: check the window, connect, open the listener, drop the probe connection, watch until
 * the clients are gone. salir_ and stop_requested are tested between the steps and inside the
 * waits. vaciados_vistos_ carries the acceptor's count from one look to the next, so that a change
 * wakes the watch.
 */
#include "agent/host/vigia_escucha.h"


#include "agent/config/bitacora.h"

namespace {

// Longest wait between two looks at the listener.
constexpr int PASO_VIGILANCIA_MS = 5000;

}  // namespace

VigiaEscucha::VigiaEscucha(const AjustesConexion& ajustes, QOR::Com_TCP* com)
    : VigiaEscucha("WriterHost", ajustes, com, RASGOS_WRITER_REGISTRO) {}

VigiaEscucha::VigiaEscucha(const char* clase, const AjustesConexion& ajustes, QOR::Com_TCP* com,
                           const RasgosWriter& rasgos)
    : hilo_(*this, clase, ajustes, com, rasgos, nullptr) {}

VigiaEscucha::~VigiaEscucha() = default;

void VigiaEscucha::prepara_inicio() {
  char agente_id[11];
  hilo_.lee_kor_id(agente_id);
}

int VigiaEscucha::svc() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  hilo_.inicio_svc();
  // The acceptor wakes this task when its last client has gone, until the
  // task ends (the acceptor outlives it).
  acceptor_1_->set_aviso_vaciado(&hilo_.aviso_);
  // Stays false only when the stop is seen at the top of a round; the other ways out of the loop
  // pass true to fin_svc.
  bool vaciar = false;
  for (;;) {
    if (w->stop_requested.load()) {
      hilo_.salir_ = true;
      break;
    }
    revisa_ventana();
    if (hilo_.salir_.load()) {
      vaciar = true;
      break;
    }
    bool conectado = true;
    while (hilo_.conectar() != 0) {
      // The host is not reached: clients waiting for the listener are let go.
      if (acceptor_1_->suspendido()) acceptor_1_->close();
      if (!espera_reconexion()) {
        conectado = false;
        break;
      }
    }
    if (!conectado) {
      vaciar = true;
      break;
    }
    lg->log(15, "%s::svc()=>1=>conectado=%d salir=%d", hilo_.nombre_, hilo_.enlace_.conectado() ? 1 : 0, hilo_.salir_.load() ? 1 : 0);
    if (hilo_.salir_.load()) {
      vaciar = true;
      break;
    }
    vigila_escucha();
  }
  // Withdrawn before the thread ends, since the acceptor would otherwise keep a pointer into this
  // object.
  acceptor_1_->set_aviso_vaciado(nullptr);
  if (acceptor_1_->suspendido()) acceptor_1_->close();
  hilo_.fin_svc(vaciar);
  return hilo_.rasgos_.resultado_svc;
}

// With no clients the listener is closed and salir_ is set, which ends svc on return. With clients
// still connected the listener and salir_ are left alone and only the host link is dropped.
void VigiaEscucha::revisa_ventana() {
  if (!hilo_.ventana_.marca_fuera()) return;
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>fuerahorario=1 y conectado=%d ..\n", hilo_.nombre_, hilo_.enlace_.conectado() ? 1 : 0);
  int n = acceptor_1_->getconectados();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>getconectados() %d ..\n", hilo_.nombre_, n);
  if (n <= 0) {
    acceptor_1_->close();
    hilo_.salir_ = true;
  }
  // Comes last because, outside the window, a record task's disconnect ends the process; an idle
  // listener has been closed by then.
  hilo_.desconectar();
}

bool VigiaEscucha::espera_reconexion() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  const int segundos = hilo_.ajustes_.treconexion;
  lg->log(10, "%s::svc()=>esperando %d segundos (%s) para reconexion\n", hilo_.nombre_, segundos, hilo_.seccion_);
  if (hilo_.salir_.load()) return false;
  // With TRECONEXION at 0 or below the next attempt follows at once.
  if (segundos > 0) hilo_.duerme(segundos, false);
  // Tested again because the stop may have come during the sleep. A stop request is turned into
  // salir_ here, so the rest of the task sees one flag.
  if (hilo_.salir_.load() || w->stop_requested.load()) {
    hilo_.salir_ = true;
    return false;
  }
  return true;
}

void VigiaEscucha::vigila_escucha() {
  QOR::qorLog* lg = bitacora();
  vaciados_vistos_ = acceptor_1_->vaciados();
  if (acceptor_1_->open() != 0) {
    lg->log(0, "%s", hilo_.rasgos_.escucha_error);
    hilo_.desconectar();
    // The pause, when the traits give one, keeps a listener that cannot be opened from causing a
    // fresh host connect at once in every round.
    if (hilo_.rasgos_.pausa_fallo_escucha_s > 0) hilo_.duerme(hilo_.rasgos_.pausa_fallo_escucha_s, true);
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>se ejecuto desconectar ..\n", hilo_.nombre_);
    acceptor_1_->close();
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>se ejecuto acceptor_1.close ..\n", hilo_.nombre_);
    return;
  }
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>ya fue iniciada la escucha local ..\n", hilo_.nombre_);
  // The probe has served its purpose once the listener is open; the sessions make their own host
  // connections.
  hilo_.desconectar();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>se ejecuto desconectar 2 ..\n", hilo_.nombre_);
  vigila();
}

void VigiaEscucha::vigila() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  // Returns with the listener still open: the next round's revisa_ventana decides whether it is
  // closed.
  if (!hilo_.ventana_.dentro(Horario::ahora_por_segundo())) return;

  // Tells a listener on which no look has found a client, which stays open, from one whose clients
  // have left, which ends the watch.
  bool hubo_clientes = false;
  for (;;) {
    // Up to five seconds between looks; the look comes at once when the last
    // client has gone, and a stop or salir cuts the wait short.
    hilo_.aviso_.espera(PASO_VIGILANCIA_MS, [this, w] {
      return acceptor_1_->vaciados() != vaciados_vistos_ || hilo_.salir_.load() || w->stop_requested.load();
    });
    // Read before getconectados: if the last client leaves between the two calls, the count no
    // longer matches and the next wait returns at once instead of after five seconds.
    vaciados_vistos_ = acceptor_1_->vaciados();
    const int n = acceptor_1_->getconectados();
    if (n > 0 && !w->stop_requested.load()) {
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>getconectados>0  ..\n", hilo_.nombre_);
      hubo_clientes = true;
      continue;
    }
    if (hubo_clientes || hilo_.salir_.load() || acceptor_1_->cerrado() || w->stop_requested.load()) {
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>se ejecutara acceptor_1.close 2 ..\n", hilo_.nombre_);
      // Until the host has been reached again no client is taken; one that
      // connects meanwhile waits rather than being refused (a stop closes).
      if (hilo_.salir_.load() || w->stop_requested.load())
        acceptor_1_->close();
      else
        acceptor_1_->suspende();
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>se ejecuto acceptor_1.close 2 ..\n", hilo_.nombre_);
      return;
    }
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>worker, salir %d,%d ..\n", hilo_.nombre_, 0, hilo_.salir_.load() ? 1 : 0);
  }
}
