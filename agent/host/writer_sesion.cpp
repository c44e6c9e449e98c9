#include "agent/host/writer_sesion.h"

#include <ace/Message_Block.h>

#include <cerrno>
#include <cstring>

#include "agent/config/bitacora.h"
#include "agent/hilos/cola.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/proto/rol.h"

namespace {

// The trace lines that follow a reader stop of the send loop.
constexpr const char* READER_DETENER = "%s::svc()=>>reader detener ...\n";
constexpr const char* READER_DELETE = "%s::svc()=>>reader delete ...\n";

}  // namespace

WriterSesion::WriterSesion(const char* clase, const AjustesConexion& ajustes, short es_mcas, QOR::Com_TCP* com,
                           const RasgosWriter& rasgos, VinculoSesion& sesion, EscuchaLocal* acceptor,
                           int latido_s)
    : TareaHost(clase, ajustes, com, rasgos, &sesion),
      es_mcas_(es_mcas),
      reader_(nombre_, enlace_, aviso_, salir_),
      acceptor_2_(acceptor),
      latido_(nombre_, salida_host_, latido_s) {}

WriterSesion::~WriterSesion() = default;

void WriterSesion::set_handler(interface_msg_queue* local_writer) {
  local_writer_ = local_writer;
  cola_local_ = local_writer ? local_writer->getMsgQueue() : nullptr;
}

// ---- interfaces called by other threads ---------------------------------

void WriterSesion::informar_conectado(unsigned rol) {
  bitacora()->log(15, "%s%d::informar_conectado(%c)", clase_, id_.load(), letra_rol(rol));
}

void WriterSesion::informar_id(int id) {
  // Only the writer's own thread renames the writer (renombra), so its
  // traces never read a name being rewritten.
  id_ = id;
  aviso_.avisa();
}

bool WriterSesion::espera_sesion(int ms) {
  return aviso_.espera(ms, [this] { return enlace_.en_sesion() || cortar_espera(); }) && enlace_.en_sesion();
}

bool WriterSesion::cortar_espera() const {
  return salir_.load() || st_wrk::instancia()->stop_requested.load();
}

void WriterSesion::termina_sesion() {
  bitacora()->log(15, "%s%d::close()", clase_, id_.load());
  salir_ = true;
  activo_ = false;
  aviso_.avisa();
}

void WriterSesion::desvincula_local() {
  salir_ = true;
  aviso_.avisa();
  Bloque colgar = crea_bloque_vacio(MB_COLGAR);
  if (colgar) encola_colgar(msg_queue(), colgar);
}

// ---- host link -------------------------------------------------------------

bool WriterSesion::envia(const void* datos, size_t n) {
  // Not one of the local reader's blocks: it must not interleave with a
  // direct send of that reader.
  std::lock_guard<std::mutex> g(salida_host_.cerrojo());
  com_->set_puntero(datos, static_cast<uint32_t>(n), 0);
  com_->set_compresion('0');
  com_->set_cifrado('0');
  com_->set_log(bitacora());
  const bool ido = com_->enviar(1, ajustes_.timeout) > 0;
  if (ido) suma(ajustes_.cuentas().bytes_al_host, n);
  return ido;
}

void WriterSesion::termina_reader() {
  if (!reader_.activo()) return;
  bitacora()->log(10, "%s::svc()=>DETENIENDO READER-REMOTO\n", nombre_);
  reader_.detiene(nullptr, READER_DELETE);
}

// ---- the thread --------------------------------------------------------------

int WriterSesion::svc() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  inicio_svc();
  primer_mensaje_ = rasgos_.con_presentacion;
  reintentos_ = 0;
  inmediato_ = true;

  Paso paso = Paso::principal;
  while (paso == Paso::principal || paso == Paso::decolar) {
    if (paso == Paso::decolar) {
      paso = decola();
      continue;
    }
    if (!activo_.load()) {
      paso = Paso::salida;
      break;
    }
    if (w->stop_requested.load()) {
      salir_ = true;
      paso = Paso::salida;
      break;
    }
    revisa_ventana();
    if (salir_.load()) {
      paso = Paso::salida_flush;
      break;
    }
    if (enlace_.conectado()) {
      paso = Paso::decolar;
      continue;
    }
    // Connected only once: a link lost during the session ends it.
    if (!inmediato_ || conectar() != 0) {
      paso = termina_por_perdida();
      break;
    }
    lg->log(15, "%s::svc()=>1=>conectado=%d salir=%d", nombre_, enlace_.conectado() ? 1 : 0, salir_.load() ? 1 : 0);
    if (salir_.load()) {
      paso = Paso::salida_flush;
      break;
    }
    paso = abre_sesion();
  }

  fin_svc(paso == Paso::salida_flush);
  if (acceptor_2_) final_cliente();
  return rasgos_.resultado_svc;
}

void WriterSesion::revisa_ventana() { marca_fuera_de_ventana(); }

WriterSesion::Paso WriterSesion::termina_por_perdida() {
  QOR::qorLog* lg = bitacora();
  salir_ = true;
  if (st_wrk::instancia()->out_of_hours.load()) {
    lg->log(0, "%s::svc()=>saliendo por fuera de horario \n", nombre_);
  } else {
    lg->log(0, "%s::svc()=>saliendo perdida conexion al Host \n", nombre_);
  }
  return Paso::salida_flush;
}

WriterSesion::Paso WriterSesion::sigue() {
  if (!activo_.load()) return Paso::salida;
  inmediato_ = false;
  return Paso::principal;
}

// ---- the send loop -------------------------------------------------------------

WriterSesion::Paso WriterSesion::decola() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  renombra();
  if (rasgos_.decolar_antes.texto && traza(lg, rasgos_.decolar_antes.nivel))
    lg->log(rasgos_.decolar_antes.nivel, rasgos_.decolar_antes.texto, nombre_, latido_.intervalo());
  if (rasgos_.decolar_antes_2.texto && traza(lg, rasgos_.decolar_antes_2.nivel))
    lg->log(rasgos_.decolar_antes_2.nivel, rasgos_.decolar_antes_2.texto, nombre_);
  ACE_Message_Block* mb = nullptr;
  bool latido = false;
  const int rc = latido_.decola(*msg_queue(), mb, latido);
  if (rc >= 0) ajustes_.cuentas().cola_al_host.store(rc, std::memory_order_relaxed);  // blocks left
  if (w->stop_requested.load()) {
    if (mb) libera(mb);
    activo_ = false;
    return Paso::salida;
  }
  if (latido) {
    envia_latido();
    errno = 0;
    return sigue();
  }
  if (traza(lg, rasgos_.decolar_salida.nivel))
    lg->log(rasgos_.decolar_salida.nivel, rasgos_.decolar_salida.texto, nombre_, rc);
  if (rc == -1) {
    lg->log(0, "%s::svc()=>ERROR en decola state=%d, %s", nombre_, msg_queue()->state(), std::strerror(errno));
    if (reintentos_ < 1) {
      activo_ = false;
      return Paso::salida;
    }
    --reintentos_;
    return sigue();
  }
  if (rasgos_.decolar_fin.texto && traza(lg, rasgos_.decolar_fin.nivel))
    lg->log(rasgos_.decolar_fin.nivel, rasgos_.decolar_fin.texto, nombre_);
  switch (mb->msg_type()) {
    case MB_DATOS:
      return envia_datos(mb);
    case MB_COLGAR:
      lg->log(10, rasgos_.colgar, nombre_);
      activo_ = false;
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>hangup  ...\n", nombre_);
      break;
    case MB_ERROR_LECTOR:
      lg->log(0, rasgos_.error_lector, nombre_);
      desconectar();
      desconectado_ = true;
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>desconectar 6 ...\n", nombre_);
      reader_.detiene(READER_DETENER, READER_DELETE);
      break;
    default:
      lg->log(10, rasgos_.desconocido, nombre_);
      activo_ = false;
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>hangup  2 ...\n", nombre_);
      break;
  }
  libera(mb);
  if (traza(lg, 300)) {
    lg->log(300, "%s::svc()=>>release mb ...\n", nombre_);
    lg->log(300, "%s::svc()=>>mb=0 ...\n", nombre_);
  }
  return sigue();
}

WriterSesion::Paso WriterSesion::envia_datos(ACE_Message_Block* mb) {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 10)) lg->log(10, rasgos_.datos, nombre_);
  // Each look waits up to host_caido_ms for the link to come back or for the
  // writer to be told to end (termina_sesion, detener), whichever comes
  // first.
  while (!enlace_.conectado() && activo_.load()) {
    lg->log(10, rasgos_.datos_espera, nombre_, ajustes_.esperas.host_caido_ms / 1000);
    aviso_.espera(ajustes_.esperas.host_caido_ms, [this] { return enlace_.conectado() || !activo_.load(); });
  }
  if (!activo_.load()) {
    libera(mb);
    return sigue();
  }
  if (primer_mensaje_) {
    bool consumido = primer_bloque(mb);
    libera(mb);
    if (consumido) {
      primer_mensaje_ = false;
      habilita_directo();
    }
    return sigue();
  }

  const size_t bytes = lote_.junta(mb, *msg_queue(), *com_);
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>enviando ... BYTES=%d", nombre_, static_cast<int>(bytes));
  if (traza(lg, 400))
    for (ACE_Message_Block* b : lote_.bloques()) lg->dump(400, es_mcas_, b->rd_ptr(), b->length());
  antes_de_enviar();
  com_->set_compresion('0');
  com_->set_cifrado('0');
  com_->set_log(bitacora());
  const int rc = com_->enviar(1, ajustes_.timeout);
  lote_.suelta([this](ACE_Message_Block* b) { libera(b); });
  if (rc > 0) {
    suma(ajustes_.cuentas().bytes_al_host, bytes);
    if (traza(lg, 10)) lg->log(10, "%s::svc()=>envio OK (RC=%d, H=%d)", nombre_, rc, static_cast<int>(enlace_.handle()));
  } else {
    lg->log(0, rasgos_.envio_error, nombre_, enlace_.puerto_remoto());
    desconectar();
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>desconectar 8 ...\n", nombre_);
    reader_.detiene(READER_DETENER, READER_DELETE);
  }
  return sigue();
}

void WriterSesion::libera(ACE_Message_Block* mb) {
  salida_host_.termina(mb);
  mb->release();
}

void WriterSesion::habilita_directo() {
  if (!primer_mensaje_ && enlace_.en_sesion())
    salida_host_.habilita(enlace_.handle(), msg_queue());
}

// ---- the end -------------------------------------------------------------------

void WriterSesion::final_cliente() {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>acceptor_2 desconectar ...\n", nombre_);
  if (id_.load() == 0) lg->log(0, "%s::detener()=> ERROR LocalWriter no informó el ID\n", nombre_);
  // The local handler is told even when it never gave its id: it must not
  // wait for a session that will never come.
  ColaMensajes* cola = cola_local_;
  if (cola) {
    lg->log(10, "%s::detener()=> puntero desactivado LW %p \n", nombre_, static_cast<void*>(cola));
    Bloque colgar = crea_bloque_vacio(MB_COLGAR);
    if (!colgar || encola_colgar(cola, colgar) != 0) {
      lg->log(10, "%s::detener()=> no es posible encolar LW\n", nombre_);
    }
  } else {
    lg->log(10, "%s::detener()=> puntero  es null LW\n", nombre_);
  }
  // Nothing more is taken from this queue: later senders fail at once.
  msg_queue()->deactivate();
  msg_queue()->flush();
  acceptor_2_->desconectar();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>acceptor_2 desconectar finalizo ...\n", nombre_);
}
