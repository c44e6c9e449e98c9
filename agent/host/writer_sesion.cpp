#include "agent/host/writer_sesion.h"

#include <ace/Message_Block.h>
#include <ace/OS_NS_sys_time.h>
#include <ace/OS_NS_unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

#include "agent/config/bitacora.h"
#include "agent/host/reader_host_base.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/hilos/cola.h"
#include "agent/proto/rol.h"

namespace {

// Most bytes gathered into one send when several data blocks are waiting.
constexpr size_t MAX_LOTE = 65536;

}  // namespace

WriterSesion::WriterSesion(const char* clase, const AjustesConexion& ajustes, short es_mcas, QOR::Com_TCP* com,
                           const RasgosWriter& rasgos)
    : TareaHost(clase, ajustes, com, rasgos), es_mcas_(es_mcas) {}

WriterSesion::~WriterSesion() = default;

void WriterSesion::set_local(interface_msg_queue* local_writer, EscuchaLocal* acceptor_2, VinculoSesion* sesion,
                             int id) {
  local_writer_ = local_writer;
  cola_local_ = local_writer ? local_writer->getMsgQueue() : nullptr;
  acceptor_2_ = acceptor_2;
  sesion_ = sesion;
  id_ = id;
}

// ---- interfaces called by other threads ---------------------------------

void WriterSesion::informar_conectado(unsigned rol) {
  {
    ACE_Guard<ACE_Thread_Mutex> g(lock_);
    roles_ |= rol;
  }
  bitacora()->log(15, "%s%d::informar_conectado(%c)", clase_, id_.load(), letra_rol(rol));
}

void WriterSesion::informar_desconectado(unsigned rol) {
  {
    ACE_Guard<ACE_Thread_Mutex> g(lock_);
    roles_ &= ~rol;
  }
  traza_desconectado(rol);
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

int WriterSesion::estado_reader() {
  ACE_Guard<ACE_Thread_Mutex> g(lock_);
  return reader_ ? reader_->puerto_local() : 0;
}

int WriterSesion::close() {
  bitacora()->log(15, "%s%d::close()", clase_, id_.load());
  salir_ = true;
  activo_ = false;
  aviso_.avisa();
  return 0;
}

// ---- thread and lifetime -----------------------------------------------------

long WriterSesion::flags_hilo() const {
  // Nobody joins a session writer: its end is awaited through espera_fin_hilo.
  return acceptor_2_ ? (THR_NEW_LWP | THR_DETACHED | THR_INHERIT_SCHED) : TareaHost::flags_hilo();
}

void WriterSesion::antes_de_activar() {
  std::lock_guard<std::mutex> g(fin_mtx_);
  hilo_terminado_ = false;
}

void WriterSesion::activacion_fallida() {
  {
    std::lock_guard<std::mutex> g(fin_mtx_);
    hilo_terminado_ = true;
  }
  fin_cv_.notify_all();
  // The thread's share of the session is let go at once.
  if (sesion_) sesion_->soltar();
}

int WriterSesion::close(u_long) {
  {
    std::lock_guard<std::mutex> g(fin_mtx_);
    hilo_terminado_ = true;
    fin_cv_.notify_all();
  }
  if (sesion_) sesion_->soltar();  // may delete this: nothing after it
  return 0;
}

void WriterSesion::desvincula_local() {
  salir_ = true;
  aviso_.avisa();
  Bloque colgar = crea_bloque_vacio(MB_COLGAR);
  if (colgar) encola_colgar(msg_queue(), colgar);
}

bool WriterSesion::espera_fin_hilo(int ms) {
  std::unique_lock<std::mutex> g(fin_mtx_);
  if (ms < 0) {
    fin_cv_.wait(g, [this] { return hilo_terminado_; });
    return true;
  }
  return fin_cv_.wait_for(g, std::chrono::milliseconds(ms), [this] { return hilo_terminado_; });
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

void WriterSesion::detiene_reader(const char* texto_detener, const char* texto_delete) {
  QOR::qorLog* lg = bitacora();
  ReaderHostBase* r = reader_;
  if (r) {
    r->detener();
    if (texto_detener) lg->log(300, texto_detener, nombre_);
    {
      ACE_Guard<ACE_Thread_Mutex> g(lock_);
      reader_ = nullptr;
    }
    delete r;
    if (texto_delete) lg->log(300, texto_delete, nombre_);
  }
  enlace_.reader_detenido();
}

void WriterSesion::termina_reader() {
  if (!reader_) return;
  bitacora()->log(10, "%s::svc()=>DETENIENDO READER-REMOTO\n", nombre_);
  detiene_reader(nullptr, "%s::svc()=>>reader delete ...\n");
}

// ---- the thread --------------------------------------------------------------

int WriterSesion::svc() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  intervalo_latido_ = intervalo_latido_config();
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

WriterSesion::Paso WriterSesion::abre_sesion() {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>ya fue iniciada la escucha local ..\n", nombre_);
  // One client at a time: no further client is taken until the listener
  // watcher takes clients again (one that connects meanwhile waits).
  if (acceptor_2_ && rasgos_.cierra_acceptor_2) acceptor_2_->suspende();
  // The local handler's id: the handler gives it as it opens, which is
  // usually done by now; the wait ends the moment it is given, and lasts ten
  // steps of paso_id_ms at most.
  if (rasgos_.espera_id)
    aviso_.espera(10 * ajustes_.esperas.paso_id_ms, [this] { return id_.load() != 0 || cortar_espera(); });
  if (rasgos_.espera_id && id_.load() == 0) {
    lg->log(0, "%s::Svc() ERROR LocalWriter no informó el id \n", nombre_);
    salir_ = true;
    return Paso::salida_flush;
  }
  renombra();
  // The host reader.
  ReaderHostBase* r = crea_reader();
  if (!r) {
    lg->log(0, rasgos_.reader_badalloc, nombre_, "bad_alloc");
    salir_ = true;
    return Paso::salida_flush;
  }
  lg->log(10, "%s::%s=>stream=%x", nombre_, r->nombre(), static_cast<unsigned>(enlace_.handle()));
  lg->log(10, "%s::%s=>QUEUES=%p %p ", nombre_, r->nombre(),
          static_cast<void*>(cola_local_), static_cast<void*>(msg_queue()));
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>se crea ReaderHost ..\n", nombre_);
  // Start it.
  r->set_id(id_.load());
  r->set_aviso(&aviso_);
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>seteo reader->id ..\n", nombre_);
  {
    ACE_Guard<ACE_Thread_Mutex> g(lock_);
    reader_ = r;
  }
  enlace_.reader_iniciado();
  if (r->iniciar() != 0) {
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>fallo iniciar readerhost...\n", nombre_);
    {
      ACE_Guard<ACE_Thread_Mutex> g(lock_);
      reader_ = nullptr;
    }
    enlace_.reader_detenido();
    delete r;
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>delete reader...\n", nombre_);
    desconectar();
    desconectado_ = true;
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>se ejecuto desconectar 3...\n", nombre_);
    lg->log(0, rasgos_.reader_borrado, nombre_);
    if (!rasgos_.salir_si_falla_reader) {
      // The writer connects again at once; a failed connect then ends it.
      desconectado_ = false;
      return Paso::principal;
    }
    salir_ = true;
    return Paso::salida_flush;
  }
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>iniciar reader  OK...\n", nombre_);
  // The reader has read its settings (or ended).
  if (rasgos_.espera_reader_inicializado) {
    // Up to three 300-ms attempts, each ending as soon as the reader is ready.
    for (int intento = 1; intento <= 3 && !reader_listo(r); ++intento) {
      espera_reader(r, 300);
      lg->log(10, "%s::svc=>Reader inicializado intento=%d\n", nombre_, intento);
    }
  } else {
    // One silent wait of a second at most, ending as soon as it is ready.
    espera_reader(r, 1000);
  }
  // Blocks queued before the session opened are dropped; a hang-up or a
  // reader error among them ends the writer.
  lg->log(10, "%s::svc=>MENSAJES PENDIENTES =%d\n", nombre_, static_cast<int>(msg_queue()->message_count()));
  while (!msg_queue()->is_empty() && !salir_.load()) {
    lg->log(10, "%s::svc=>MENSAJES PENDIENTES =%d\n", nombre_, static_cast<int>(msg_queue()->message_count()));
    ACE_Message_Block* mb = nullptr;
    ACE_Time_Value ya(ACE_Time_Value::zero);
    if (getq(mb, &ya) == -1) {
      if (!enlace_.conectado()) return salir_.load() ? Paso::salida_flush : Paso::salida;
      break;
    }
    if (mb->msg_type() == MB_COLGAR) {
      lg->log(0, "%s::svc()=>Decolando STATUS WRITERERROR\n", nombre_);
      salir_ = true;
    } else if (mb->msg_type() == MB_ERROR_LECTOR) {
      lg->log(0, "%s::svc()=>Decolando STATUS READERERROR\n", nombre_);
      salir_ = true;
    }
    libera(mb);
  }
  // Asked to end meanwhile: stop the reader and leave.
  if (salir_.load()) {
    if (reader_) {
      desconectar();
      desconectado_ = true;
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>desconectar 11...\n", nombre_);
      detiene_reader("%s::svc()=>>reader detener ...\n", "%s::svc()=>>reader delete ...\n");
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>reader =0 ...\n", nombre_);
    }
    return Paso::salida_flush;
  }
  // In session: the local reader starts sending (woken if it waits).
  enlace_.abre_sesion();
  aviso_.avisa();
  habilita_directo();
  reintentos_ = 5;
  return Paso::decolar;
}

bool WriterSesion::reader_listo(const ReaderHostBase* r) { return r->inicializado() || r->terminado(); }

void WriterSesion::espera_reader(const ReaderHostBase* r, int ms) {
  // The reader wakes this wait as it becomes ready (or ends), within
  // microseconds of its start.
  aviso_.espera(ms, [this, r] { return reader_listo(r) || cortar_espera(); });
}

void WriterSesion::espera_respuesta(int ms) {
  const ReaderHostBase* r = reader_;
  if (!r) return;
  aviso_.espera(ms, [this, r] { return r->respuesta_recibida() || r->terminado() || cortar_espera(); });
}

WriterSesion::Paso WriterSesion::decola() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  renombra();
  if (rasgos_.decolar_antes.texto && traza(lg, rasgos_.decolar_antes.nivel))
    lg->log(rasgos_.decolar_antes.nivel, rasgos_.decolar_antes.texto, nombre_, intervalo_latido_);
  if (rasgos_.decolar_antes_2.texto && traza(lg, rasgos_.decolar_antes_2.nivel))
    lg->log(rasgos_.decolar_antes_2.nivel, rasgos_.decolar_antes_2.texto, nombre_);
  ACE_Message_Block* mb = nullptr;
  int rc;
  bool latido = false;
  if (intervalo_latido_ > 0) {
    errno = 0;
    ACE_Time_Value inicio = ACE_OS::gettimeofday();
    ACE_Time_Value plazo = inicio + ACE_Time_Value(intervalo_latido_);
    rc = getq(mb, &plazo);
    // Data that went to the host directly counts as traffic: the heartbeat
    // waits for an interval without it.
    while (rc == -1 && (errno == EWOULDBLOCK || errno == ETIME || errno == EAGAIN) &&
           !w->stop_requested.load() && !latido_vencido(plazo))
      rc = getq(mb, &plazo);
    if (rc == -1 && !w->stop_requested.load()) {
      const int error = errno;
      lg->log(10, "%s::svc()=> timing ... %lu/%lu/%ld, errno=%d\n", nombre_, static_cast<unsigned long>(inicio.msec()),
              static_cast<unsigned long>(plazo.msec()), static_cast<long>(plazo.msec() - inicio.msec()), error);
      if (error == EWOULDBLOCK || error == ETIME || error == EAGAIN) latido = true;
    }
  } else {
    rc = getq(mb);
  }
  if (rc >= 0) ajustes_.cuentas().cola_al_host.store(rc, std::memory_order_relaxed);  // getq: blocks left
  if (w->stop_requested.load()) {
    if (mb) libera(mb);
    activo_ = false;
    return Paso::salida;
  }
  if (latido) {
    envia_latido();
    errno = 0;
    return activo_.load() ? (inmediato_ = false, Paso::principal) : Paso::salida;
  }
  if (traza(lg, rasgos_.decolar_salida.nivel)) lg->log(rasgos_.decolar_salida.nivel, rasgos_.decolar_salida.texto, nombre_, rc);
  if (rc == -1) {
    lg->log(0, "%s::svc()=>ERROR en decola state=%d, %s", nombre_, msg_queue()->state(), std::strerror(errno));
    if (reintentos_ < 1) {
      activo_ = false;
      return Paso::salida;
    }
    --reintentos_;
  } else {
    if (rasgos_.decolar_fin.texto && traza(lg, rasgos_.decolar_fin.nivel)) lg->log(rasgos_.decolar_fin.nivel, rasgos_.decolar_fin.texto, nombre_);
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
        detiene_reader("%s::svc()=>>reader detener ...\n", "%s::svc()=>>reader delete ...\n");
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
  }
  if (!activo_.load()) return Paso::salida;
  inmediato_ = false;
  return Paso::principal;
}

WriterSesion::Paso WriterSesion::envia_datos(ACE_Message_Block* mb) {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 10)) lg->log(10, rasgos_.datos, nombre_);
  // Each look waits up to host_caido_ms for the link to come back or for the
  // writer to be told to end (close, detener), whichever comes first.
  while (!enlace_.conectado() && activo_.load()) {
    lg->log(10, rasgos_.datos_espera, nombre_, ajustes_.esperas.host_caido_ms / 1000);
    aviso_.espera(ajustes_.esperas.host_caido_ms, [this] { return enlace_.conectado() || !activo_.load(); });
  }
  if (!activo_.load()) {
    libera(mb);
    return activo_.load() ? (inmediato_ = false, Paso::principal) : Paso::salida;
  }
  if (primer_mensaje_) {
    bool consumido = primer_bloque(mb);
    libera(mb);
    if (consumido) {
      primer_mensaje_ = false;
      habilita_directo();
    }
    if (!activo_.load()) return Paso::salida;
    inmediato_ = false;
    return Paso::principal;
  }

  // Blocks already waiting behind this one leave in the same write (in
  // order, each unchanged); nothing waits for more to arrive.
  lote_.clear();
  lote_.push_back(mb);
  size_t bytes = mb->length();
  com_->set_puntero(mb->rd_ptr(), static_cast<uint32_t>(mb->length()), 0);
  while (bytes < MAX_LOTE) {
    ACE_Message_Block* sig = mira_cabeza(*msg_queue());
    if (!sig || sig->msg_type() != MB_DATOS || !(sig = toma_cabeza(*msg_queue()))) break;
    lote_.push_back(sig);
    bytes += sig->length();
    com_->set_puntero(sig->rd_ptr(), static_cast<uint32_t>(sig->length()), 1);
  }
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>enviando ... BYTES=%d", nombre_, static_cast<int>(bytes));
  if (traza(lg, 400))
    for (ACE_Message_Block* b : lote_) lg->dump(400, es_mcas_, b->rd_ptr(), b->length());
  antes_de_enviar();
  com_->set_compresion('0');
  com_->set_cifrado('0');
  com_->set_log(bitacora());
  const int rc = com_->enviar(1, ajustes_.timeout);
  for (ACE_Message_Block* b : lote_) libera(b);
  lote_.clear();
  if (rc > 0) {
    suma(ajustes_.cuentas().bytes_al_host, bytes);
    if (traza(lg, 10)) lg->log(10, "%s::svc()=>envio OK (RC=%d, H=%d)", nombre_, rc, static_cast<int>(enlace_.handle()));
  } else {
    lg->log(0, rasgos_.envio_error, nombre_, enlace_.puerto_remoto());
    desconectar();
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>desconectar 8 ...\n", nombre_);
    detiene_reader("%s::svc()=>>reader detener ...\n", "%s::svc()=>>reader delete ...\n");
  }
  if (!activo_.load()) return Paso::salida;
  inmediato_ = false;
  return Paso::principal;
}

void WriterSesion::libera(ACE_Message_Block* mb) {
  salida_host_.termina(mb);
  mb->release();
}

void WriterSesion::habilita_directo() {
  if (admite_envio_directo() && !primer_mensaje_ && enlace_.en_sesion())
    salida_host_.habilita(enlace_.handle(), msg_queue());
}

bool WriterSesion::latido_vencido(ACE_Time_Value& plazo) {
  const long long ultimo = salida_host_.ultimo_envio_ms();
  if (ultimo == 0) return true;
  const long long resta = ultimo + intervalo_latido_ * 1000LL - SalidaDirecta::ahora_ms();
  if (resta <= 0) return true;
  plazo = ACE_OS::gettimeofday() + ACE_Time_Value(static_cast<time_t>(resta / 1000),
                                                  static_cast<suseconds_t>((resta % 1000) * 1000));
  return false;
}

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
