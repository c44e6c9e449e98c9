/*
 * Runs one local client's session on the writer's thread. The loop in svc() moves between Paso
 * values: a principal pass checks the flags, the window and the link, connecting at most once, and
 * a decolar pass takes one block from the queue and acts on its type. Other threads steer it
 * through the flags in hilo_, the notice aviso_ and hang-up blocks. Once the loop ends,
 * final_cliente() passes the end on to the handler's queue and the acceptor. The handler has to be
 * set before the thread starts.
 */
#include "agent/host/writer_sesion.h"

#include <ace/Message_Block.h>

#include <cerrno>
#include <cstring>

#include "agent/config/bitacora.h"
#include "agent/host/presentacion_host.h"
#include "agent/hilos/cola.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/proto/rol.h"

// The base class reads the parameter while it still owns the strategy. After the move the
// parameter is null, so presentacion_ and latido_ read the member estrategia_, which is declared
// ahead of them and so is built first.
WriterSesion::WriterSesion(std::unique_ptr<EstrategiaWriter> estrategia, const AjustesConexion& ajustes,
                           short es_mcas, QOR::Com_TCP* com, VinculoSesion& sesion, EscuchaLocal* acceptor)
    : TareaHost(estrategia->clase, ajustes, com, estrategia->rasgos, sesion),
      estrategia_(std::move(estrategia)),
      presentacion_(estrategia_->presentacion()),
      es_mcas_(es_mcas),
      reader_(hilo_.nombre_, hilo_.enlace_, hilo_.aviso_, hilo_.salir_),
      acceptor_2_(acceptor),
      latido_(hilo_.nombre_, salida_host_, estrategia_->latido(hilo_.ajustes_).cada_s) {}

WriterSesion::~WriterSesion() = default;

void WriterSesion::prepara_inicio() {
  if (presentacion_) presentacion_->lee_id(hilo_);
}

void WriterSesion::set_handler(interface_msg_queue* local_writer) {
  local_writer_ = local_writer;
  cola_local_ = local_writer ? local_writer->getMsgQueue() : nullptr;
}

// ---- interfaces called by other threads ---------------------------------

void WriterSesion::informar_conectado(unsigned rol) {
  bitacora()->log(15, "%s%d::informar_conectado(%c)", hilo_.clase_, hilo_.id_.load(), letra_rol(rol));
}

void WriterSesion::informar_id(int id) {
  // Only the writer's own thread renames the writer (renombra), so its
  // traces never read a name being rewritten.
  hilo_.id_ = id;
  hilo_.aviso_.avisa();
}

bool WriterSesion::espera_sesion(int ms) {
  // The wait also ends when the writer is told to stop, so the link is checked again: true means
  // an open session, never a mere wake-up.
  return hilo_.aviso_.espera(ms, [this] { return hilo_.enlace_.en_sesion() || cortar_espera(); }) && hilo_.enlace_.en_sesion();
}

bool WriterSesion::cortar_espera() const {
  return hilo_.salir_.load() || st_wrk::instancia()->stop_requested.load();
}

void WriterSesion::termina_sesion() {
  bitacora()->log(15, "%s%d::close()", hilo_.clase_, hilo_.id_.load());
  hilo_.salir_ = true;
  hilo_.activo_ = false;
  // Signalled after both flags are stored, so a wait that wakes here finds them set.
  hilo_.aviso_.avisa();
}

void WriterSesion::desvincula_local() {
  hilo_.salir_ = true;
  hilo_.aviso_.avisa();
  // The notice reaches waits on aviso_, while this block reaches a thread waiting for its queue in
  // decola(). If it cannot be allocated, the loop still sees salir_ on its next principal pass.
  Bloque colgar = crea_bloque_vacio(MB_COLGAR);
  if (colgar) encola_colgar(hilo_.msg_queue(), colgar);
}

// ---- host reader -----------------------------------------------------------

void WriterSesion::termina_reader() {
  if (!reader_.activo()) return;
  bitacora()->log(10, "%s::svc()=>DETENIENDO READER-REMOTO\n", hilo_.nombre_);
  reader_.detiene(nullptr, READER_DELETE);
}

// ---- the thread --------------------------------------------------------------

int WriterSesion::svc() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  hilo_.inicio_svc();
  // Without a presentation there is nothing to send first, so direct sends need only an open
  // session.
  primer_mensaje_ = presentacion_ != nullptr;
  reintentos_ = 0;
  inmediato_ = true;

  Paso paso = Paso::principal;
  while (paso == Paso::principal || paso == Paso::decolar) {
    if (paso == Paso::decolar) {
      paso = decola();
      continue;
    }
    if (!hilo_.activo_.load()) {
      paso = Paso::salida;
      break;
    }
    if (w->stop_requested.load()) {
      hilo_.salir_ = true;
      paso = Paso::salida;
      break;
    }
    estrategia_->revisa_ventana(hilo_.ventana_);
    if (hilo_.salir_.load()) {
      paso = Paso::salida_flush;
      break;
    }
    if (hilo_.enlace_.conectado()) {
      paso = Paso::decolar;
      continue;
    }
    // Connected only once: a link lost during the session ends it.
    if (!inmediato_ || hilo_.conectar() != 0) {
      paso = termina_por_perdida();
      break;
    }
    lg->log(15, "%s::svc()=>1=>conectado=%d salir=%d", hilo_.nombre_, hilo_.enlace_.conectado() ? 1 : 0, hilo_.salir_.load() ? 1 : 0);
    if (hilo_.salir_.load()) {
      paso = Paso::salida_flush;
      break;
    }
    paso = abre_sesion();
  }

  // The flag is true only for salida_flush: a lost link gives true, a stop request or a hang-up
  // block gives false.
  hilo_.fin_svc(paso == Paso::salida_flush);
  if (acceptor_2_) final_cliente();
  return hilo_.rasgos_.resultado_svc;
}

WriterSesion::Paso WriterSesion::termina_por_perdida() {
  QOR::qorLog* lg = bitacora();
  hilo_.salir_ = true;
  if (st_wrk::instancia()->out_of_hours.load()) {
    lg->log(0, "%s::svc()=>saliendo por fuera de horario \n", hilo_.nombre_);
  } else {
    lg->log(0, "%s::svc()=>saliendo perdida conexion al Host \n", hilo_.nombre_);
  }
  return Paso::salida_flush;
}

WriterSesion::Paso WriterSesion::sigue() {
  if (!hilo_.activo_.load()) return Paso::salida;
  // From here on a link found down makes svc() skip conectar() and end the session, because
  // !inmediato_ is tested first.
  inmediato_ = false;
  return Paso::principal;
}

// ---- the send loop -------------------------------------------------------------

WriterSesion::Paso WriterSesion::decola() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  hilo_.renombra();
  if (hilo_.rasgos_.decolar_antes.texto && traza(lg, hilo_.rasgos_.decolar_antes.nivel))
    lg->log(hilo_.rasgos_.decolar_antes.nivel, hilo_.rasgos_.decolar_antes.texto, hilo_.nombre_, latido_.intervalo());
  if (hilo_.rasgos_.decolar_antes_2.texto && traza(lg, hilo_.rasgos_.decolar_antes_2.nivel))
    lg->log(hilo_.rasgos_.decolar_antes_2.nivel, hilo_.rasgos_.decolar_antes_2.texto, hilo_.nombre_);
  ACE_Message_Block* mb = nullptr;
  bool latido = false;
  const int rc = latido_.decola(*hilo_.msg_queue(), mb, latido);
  if (rc >= 0) hilo_.ajustes_.cuentas().cola_al_host.store(rc, std::memory_order_relaxed);  // blocks left
  if (w->stop_requested.load()) {
    // A block may already have been dequeued when the stop is seen; it is dropped unsent, but
    // still has to be released.
    if (mb) libera(mb);
    hilo_.activo_ = false;
    return Paso::salida;
  }
  if (latido) {
    envia_latido();
    // Clears what the heartbeat may have left, since a failed dequeue traces errno.
    errno = 0;
    return sigue();
  }
  if (traza(lg, hilo_.rasgos_.decolar_salida.nivel))
    lg->log(hilo_.rasgos_.decolar_salida.nivel, hilo_.rasgos_.decolar_salida.texto, hilo_.nombre_, rc);
  if (rc == -1) {
    lg->log(0, "%s::svc()=>ERROR en decola state=%d, %s", hilo_.nombre_, hilo_.msg_queue()->state(), std::strerror(errno));
    // With reintentos_ at 0 the first failure ends the writer; at 2, two failures are tolerated
    // and the third ends it.
    if (reintentos_ < 1) {
      hilo_.activo_ = false;
      return Paso::salida;
    }
    --reintentos_;
    return sigue();
  }
  if (hilo_.rasgos_.decolar_fin.texto && traza(lg, hilo_.rasgos_.decolar_fin.nivel))
    lg->log(hilo_.rasgos_.decolar_fin.nivel, hilo_.rasgos_.decolar_fin.texto, hilo_.nombre_);
  switch (mb->msg_type()) {
    case MB_DATOS:
      // This case returns without reaching libera() below, so the block passes to envia_datos().
      return envia_datos(mb);
    case MB_COLGAR:
      lg->log(10, hilo_.rasgos_.colgar, hilo_.nombre_);
      hilo_.activo_ = false;
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>hangup  ...\n", hilo_.nombre_);
      break;
    case MB_ERROR_LECTOR:
      lg->log(0, hilo_.rasgos_.error_lector, hilo_.nombre_);
      // Disconnecting comes before stopping the reader, so that a read blocked on the socket can
      // return.
      hilo_.desconectar();
      hilo_.desconectado_ = true;
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>desconectar 6 ...\n", hilo_.nombre_);
      reader_.detiene(READER_DETENER, READER_DELETE);
      break;
    default:
      lg->log(10, hilo_.rasgos_.desconocido, hilo_.nombre_);
      hilo_.activo_ = false;
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>hangup  2 ...\n", hilo_.nombre_);
      break;
  }
  libera(mb);
  if (traza(lg, 300)) {
    lg->log(300, "%s::svc()=>>release mb ...\n", hilo_.nombre_);
    lg->log(300, "%s::svc()=>>mb=0 ...\n", hilo_.nombre_);
  }
  return sigue();
}

void WriterSesion::libera(ACE_Message_Block* mb) {
  // Must precede release(), after which the block may no longer exist.
  salida_host_.termina(mb);
  mb->release();
}

void WriterSesion::habilita_directo() {
  // Before the presentation has gone out, a direct send by the local reader could overtake it on
  // the socket.
  if (!primer_mensaje_ && hilo_.enlace_.en_sesion())
    salida_host_.habilita(hilo_.enlace_.handle(), hilo_.msg_queue());
}

// ---- the end -------------------------------------------------------------------

void WriterSesion::final_cliente() {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>acceptor_2 desconectar ...\n", hilo_.nombre_);
  if (hilo_.id_.load() == 0) lg->log(0, "%s::detener()=> ERROR LocalWriter no informó el ID\n", hilo_.nombre_);
  // The local handler is told even when it never gave its id: it must not
  // wait for a session that will never come.
  ColaMensajes* cola = cola_local_;
  if (cola) {
    lg->log(10, "%s::detener()=> puntero desactivado LW %p \n", hilo_.nombre_, static_cast<void*>(cola));
    Bloque colgar = crea_bloque_vacio(MB_COLGAR);
    // A failure here is only traced: the queue and the acceptor must still be dealt with.
    if (!colgar || encola_colgar(cola, colgar) != 0) {
      lg->log(10, "%s::detener()=> no es posible encolar LW\n", hilo_.nombre_);
    }
  } else {
    lg->log(10, "%s::detener()=> puntero  es null LW\n", hilo_.nombre_);
  }
  // Nothing more is taken from this queue: later senders fail at once.
  hilo_.msg_queue()->deactivate();
  // Flushing after the deactivation leaves no gap in which a sender could add a block that nobody
  // would release.
  hilo_.msg_queue()->flush();
  // Kept after the handler's hang-up because Client_Accept::desconectar() ends the whole process
  // when out_of_hours is set, and nothing placed after it would then run.
  acceptor_2_->desconectar();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>acceptor_2 desconectar finalizo ...\n", hilo_.nombre_);
}
