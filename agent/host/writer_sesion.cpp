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
    : TareaHost(clase, ajustes, com, rasgos, sesion),
      es_mcas_(es_mcas),
      reader_(hilo_.nombre_, hilo_.enlace_, hilo_.aviso_, hilo_.salir_),
      acceptor_2_(acceptor),
      latido_(hilo_.nombre_, salida_host_, latido_s) {}

WriterSesion::~WriterSesion() = default;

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
  return hilo_.aviso_.espera(ms, [this] { return hilo_.enlace_.en_sesion() || cortar_espera(); }) && hilo_.enlace_.en_sesion();
}

bool WriterSesion::cortar_espera() const {
  return hilo_.salir_.load() || st_wrk::instancia()->stop_requested.load();
}

void WriterSesion::termina_sesion() {
  bitacora()->log(15, "%s%d::close()", hilo_.clase_, hilo_.id_.load());
  hilo_.salir_ = true;
  hilo_.activo_ = false;
  hilo_.aviso_.avisa();
}

void WriterSesion::desvincula_local() {
  hilo_.salir_ = true;
  hilo_.aviso_.avisa();
  Bloque colgar = crea_bloque_vacio(MB_COLGAR);
  if (colgar) encola_colgar(hilo_.msg_queue(), colgar);
}

// ---- host link -------------------------------------------------------------

bool WriterSesion::envia(const void* datos, size_t n) {
  // Not one of the local reader's blocks: it must not interleave with a
  // direct send of that reader.
  std::lock_guard<std::mutex> g(salida_host_.cerrojo());
  hilo_.com_->set_puntero(datos, static_cast<uint32_t>(n), 0);
  hilo_.com_->set_compresion('0');
  hilo_.com_->set_cifrado('0');
  hilo_.com_->set_log(bitacora());
  const bool ido = hilo_.com_->enviar(1, hilo_.ajustes_.timeout) > 0;
  if (ido) suma(hilo_.ajustes_.cuentas().bytes_al_host, n);
  return ido;
}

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
  primer_mensaje_ = hilo_.rasgos_.con_presentacion;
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
    revisa_ventana();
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

  hilo_.fin_svc(paso == Paso::salida_flush);
  if (acceptor_2_) final_cliente();
  return hilo_.rasgos_.resultado_svc;
}

void WriterSesion::revisa_ventana() { hilo_.ventana_.marca_fuera(); }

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
    if (mb) libera(mb);
    hilo_.activo_ = false;
    return Paso::salida;
  }
  if (latido) {
    envia_latido();
    errno = 0;
    return sigue();
  }
  if (traza(lg, hilo_.rasgos_.decolar_salida.nivel))
    lg->log(hilo_.rasgos_.decolar_salida.nivel, hilo_.rasgos_.decolar_salida.texto, hilo_.nombre_, rc);
  if (rc == -1) {
    lg->log(0, "%s::svc()=>ERROR en decola state=%d, %s", hilo_.nombre_, hilo_.msg_queue()->state(), std::strerror(errno));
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
      return envia_datos(mb);
    case MB_COLGAR:
      lg->log(10, hilo_.rasgos_.colgar, hilo_.nombre_);
      hilo_.activo_ = false;
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>hangup  ...\n", hilo_.nombre_);
      break;
    case MB_ERROR_LECTOR:
      lg->log(0, hilo_.rasgos_.error_lector, hilo_.nombre_);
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

WriterSesion::Paso WriterSesion::envia_datos(ACE_Message_Block* mb) {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 10)) lg->log(10, hilo_.rasgos_.datos, hilo_.nombre_);
  // Each look waits up to host_caido_ms for the link to come back or for the
  // writer to be told to end (termina_sesion, detener), whichever comes
  // first.
  while (!hilo_.enlace_.conectado() && hilo_.activo_.load()) {
    lg->log(10, hilo_.rasgos_.datos_espera, hilo_.nombre_, hilo_.ajustes_.esperas.host_caido_ms / 1000);
    hilo_.aviso_.espera(hilo_.ajustes_.esperas.host_caido_ms, [this] { return hilo_.enlace_.conectado() || !hilo_.activo_.load(); });
  }
  if (!hilo_.activo_.load()) {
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

  const size_t bytes = lote_.junta(mb, *hilo_.msg_queue(), *hilo_.com_);
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>enviando ... BYTES=%d", hilo_.nombre_, static_cast<int>(bytes));
  if (traza(lg, 400))
    for (ACE_Message_Block* b : lote_.bloques()) lg->dump(400, es_mcas_, b->rd_ptr(), b->length());
  antes_de_enviar();
  hilo_.com_->set_compresion('0');
  hilo_.com_->set_cifrado('0');
  hilo_.com_->set_log(bitacora());
  const int rc = hilo_.com_->enviar(1, hilo_.ajustes_.timeout);
  lote_.suelta([this](ACE_Message_Block* b) { libera(b); });
  if (rc > 0) {
    suma(hilo_.ajustes_.cuentas().bytes_al_host, bytes);
    if (traza(lg, 10)) lg->log(10, "%s::svc()=>envio OK (RC=%d, H=%d)", hilo_.nombre_, rc, static_cast<int>(hilo_.enlace_.handle()));
  } else {
    lg->log(0, hilo_.rasgos_.envio_error, hilo_.nombre_, hilo_.enlace_.puerto_remoto());
    hilo_.desconectar();
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>desconectar 8 ...\n", hilo_.nombre_);
    reader_.detiene(READER_DETENER, READER_DELETE);
  }
  return sigue();
}

void WriterSesion::libera(ACE_Message_Block* mb) {
  salida_host_.termina(mb);
  mb->release();
}

void WriterSesion::habilita_directo() {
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
    if (!colgar || encola_colgar(cola, colgar) != 0) {
      lg->log(10, "%s::detener()=> no es posible encolar LW\n", hilo_.nombre_);
    }
  } else {
    lg->log(10, "%s::detener()=> puntero  es null LW\n", hilo_.nombre_);
  }
  // Nothing more is taken from this queue: later senders fail at once.
  hilo_.msg_queue()->deactivate();
  hilo_.msg_queue()->flush();
  acceptor_2_->desconectar();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>acceptor_2 desconectar finalizo ...\n", hilo_.nombre_);
}
