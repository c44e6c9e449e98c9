/*
 * Runs the thread that owns one TCP connection to the host and sends it the blocks taken from the
 * task's message queue. svc() is a small state machine over Paso: its main turn checks stop, time
 * window and connection, and decola() takes a block and hands data to envia_datos(). In listening
 * mode the connection just proves that the host answers before the local listener opens, and
 * vigila() then watches the clients. In client mode modo_cliente() pairs the writer with a reader
 * on the same socket, and losing the connection ends the thread. set_local() must come before
 * iniciar(), because acceptor_2_ decides how the thread is created, awaited and released. lock_
 * guards the stream handle, the reader pointer and the roles, which other threads also touch.
 */
#include "agent/host/writer_host_base.h"

#include <ace/Message_Block.h>
#include <ace/OS_NS_sys_socket.h>
#include <ace/OS_NS_sys_time.h>
#include <ace/OS_NS_unistd.h>
#include <ace/SOCK_Connector.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "agent/com/opciones_socket.h"
#include "agent/config/st_wrk.h"
#include "agent/host/reader_host_base.h"
#include "agent/local/bloque_mensaje.h"
#include "agent/local/cola.h"
#include "agent/local/rol.h"
#include "agent/log/utilidades.h"
#include "libqor/log/qor_log.h"

namespace {

// May be null, which is why callers test the pointer before they log.
QOR::qorLog* bitacora() { return st_wrk::instancia()->log; }
bool traza(QOR::qorLog* lg, int nivel) { return lg && lg->nivel >= nivel; }

// "hh:mm:ss" in seconds since midnight; `defecto` unless exactly three parts.
int segundos_de(const std::string& texto, int defecto) {
  // With three parts, "08:30:15" gives 8*3600 + 30*60 + 15 = 30615.
  std::vector<std::string> partes = divide(texto, ":");
  if (partes.size() != 3) return defecto;
  // Ranges are not checked: a part that is not a number counts as 0, and "25:00:00" gives 90000,
  // which is past the end of a day.
  return std::atoi(partes[0].c_str()) * 3600 + std::atoi(partes[1].c_str()) * 60 + std::atoi(partes[2].c_str());
}

// Most bytes gathered into one send when several data blocks are waiting.
constexpr size_t MAX_LOTE = 65536;

// Process-wide settings made once, on the thread that builds the first
// writer (before any task thread runs): writes to a peer that has gone fail
// with EPIPE instead of ending the process, and the time-zone data that every
// local-time conversion reads is loaded here rather than first by two task
// threads at once.
void prepara_proceso() {
  // The initialiser of a static local runs once even if several threads arrive together, so later
  // writers pass straight through.
  static const bool hecho = [] {
    std::signal(SIGPIPE, SIG_IGN);
    tzset();
    return true;
  }();
  (void)hecho;
}

}  // namespace

// The writer takes ownership of com and creates a client-side Com_TCP when it is given null, so
// com_ is set from here until the destructor. Names longer than their buffers are cut by snprintf.
WriterHostBase::WriterHostBase(const char* clase, int indice_conexion, short es_mcas, QOR::Com_TCP* com,
                               const Rasgos_Writer& rasgos)
    : r_(rasgos), indice_conexion_(indice_conexion), es_mcas_(es_mcas), com_(com) {
  prepara_proceso();
  std::snprintf(clase_, sizeof clase_, "%s", clase);
  std::snprintf(nombre_, sizeof nombre_, "%s", clase);
  std::snprintf(seccion_, sizeof seccion_, "%s", st_wrk::instancia()->seccion.c_str());
  if (!com_) com_.reset(new QOR::Com_TCP(QOR::Com::CLIENTE));
}

// com_ goes before stream_ is closed, because conectar() gave it the address of stream_.
WriterHostBase::~WriterHostBase() {
  QOR::qorLog* lg = bitacora();
  if (lg) lg->log(10, "%s::~%s=>delete com", nombre_, nombre_);
  com_.reset();
  if (stream_.get_handle() != ACE_INVALID_HANDLE) stream_.close();
  if (lg) lg->log(10, "%s::~%s", nombre_, nombre_);
  // Last: the acceptor may be waiting for this to finish the agent's stop.
  if (acceptor_2_) acceptor_2_->sesion_liberada(this);
}

// Call before iniciar(): a non-null acceptor_2 changes the thread flags, the way detener() waits
// and whether the ending thread drops a reference. A null local_writer is accepted and leaves no
// local queue to notify at the end.
void WriterHostBase::set_local(interface_msg_queue* local_writer, Escucha_Local* acceptor_2, int id) {
  local_writer_ = local_writer;
  cola_local_ = local_writer ? local_writer->getMsgQueue() : nullptr;
  acceptor_2_ = acceptor_2;
  id_ = id;
  // Its own thread and the local handler each hold the writer.
  referencias_ = 2;
}

// Builds the name as class text plus id, for example "W" and 7 give "W7", and passes it to com_ so
// both log alike. It does nothing while the id is unchanged, so decola() can call it on each pass.
void WriterHostBase::renombra() {
  const int id = id_.load();
  if (id == id_nombre_) return;
  id_nombre_ = id;
  std::snprintf(nombre_, sizeof nombre_, "%s%d", clase_, id);
  if (com_) com_->set_nombre(nombre_);
}

int WriterHostBase::segundos_hoy() {
  // The conversion reads the time-zone data from disk each time: once per
  // second per thread is enough for a window given in seconds.
  static thread_local time_t ultimo = 0;
  // ultimo starts at 0, so the first call in a thread does the conversion instead of returning the
  // initial 0.
  static thread_local int valor = 0;
  const time_t ahora = std::time(nullptr);
  if (ahora != ultimo) {
    valor = segundos_del_dia();
    ultimo = ahora;
  }
  return valor;
}

// ---- interfaces called by other threads ---------------------------------

void WriterHostBase::informar_conectado(unsigned rol) {
  {
    ACE_Guard<ACE_Thread_Mutex> g(lock_);
    // roles_ is a bit mask: reporting 1 and then 2 leaves 3.
    roles_ |= rol;
  }
  if (QOR::qorLog* lg = bitacora()) lg->log(15, "%s%d::informar_conectado(%c)", clase_, id_.load(), letra_rol(rol));
}

void WriterHostBase::informar_desconectado(unsigned rol) {
  {
    ACE_Guard<ACE_Thread_Mutex> g(lock_);
    // Clears just the bits given; svc() passes 3 at its end to drop both low bits in one call.
    roles_ &= ~rol;
  }
  if (QOR::qorLog* lg = bitacora())
    lg->log(15, "%s%d::informar_desconectado(%c)", clase_, id_.load(), letra_rol(rol));
}

void WriterHostBase::informar_id(int id) {
  // Only the writer's own thread renames the writer (renombra), so its
  // traces never read a name being rewritten.
  id_ = id;
}

// Holding lock_ during the call keeps the reader alive, since detiene_reader() clears reader_
// under the same lock before deleting it. Returns 0 when there is no reader.
int WriterHostBase::estado_reader() {
  ACE_Guard<ACE_Thread_Mutex> g(lock_);
  return reader_ ? reader_->puerto_local() : 0;
}

// Raises flags and returns at once. It posts nothing to the queue, so a thread blocked in getq()
// notices at its next wake-up; detener() and desvincula_local() also post a block for that
// purpose.
int WriterHostBase::close() {
  if (QOR::qorLog* lg = bitacora()) lg->log(15, "%s%d::close()", clase_, id_.load());
  salir_ = true;
  activo_ = false;
  return 0;
}

// ---- start and stop -------------------------------------------------------

int WriterHostBase::iniciar() {
  QOR::qorLog* lg = bitacora();
  if (lg) lg->log(10, "%s::iniciar()...", nombre_);
  // Forces renombra() to build the name even when the id is still 0.
  id_nombre_ = -1;
  renombra();
  char clave[32];
  std::snprintf(clave, sizeof clave, "PORTTARGET_%d", indice_conexion_);
  std::string puerto = st_wrk::instancia()->config.get(seccion_, clave);
  // Five characters are enough for the highest port, 65535.
  std::snprintf(puerto_target_, sizeof puerto_target_, "%.5s", puerto.c_str());
  prepara_inicio();

  {
    std::lock_guard<std::mutex> g(fin_mtx_);
    // Must be cleared before activate(): a thread that ended quickly would set it to true, and
    // clearing it afterwards would leave espera_fin_hilo() waiting forever.
    hilo_terminado_ = false;
  }
  // A client-mode writer with an acceptor may be deleted by its own thread at the end, so that
  // thread is detached and nobody joins it. Otherwise it is joinable, as the wait() in detener()
  // needs.
  const long flags = modo_escucha() || !acceptor_2_ ? (THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED)
                                                    : (THR_NEW_LWP | THR_DETACHED | THR_INHERIT_SCHED);
  if (activate(flags, 1) == -1) {
    if (lg) lg->log(0, r_.iniciar_error, nombre_);
    {
      std::lock_guard<std::mutex> g(fin_mtx_);
      // No thread exists to run close(u_long), so the end is marked here; otherwise a later
      // espera_fin_hilo() would never return.
      hilo_terminado_ = true;
    }
    fin_cv_.notify_all();
    // The thread's share of a client-mode writer is never taken.
    if (acceptor_2_) referencias_.fetch_sub(1);
    return -1;
  }
  esperar_activacion();
  return 0;
}

// Stops the thread from outside and waits for it to end. The socket goes first, which frees a
// thread blocked on it, then the flag is raised, then a block is queued to wake the dequeue. It
// returns -1 on its single path, so the result does not tell success from failure.
int WriterHostBase::detener() {
  QOR::qorLog* lg = bitacora();
  if (lg) lg->log(15, "%s::detener >>> %d\n", nombre_, static_cast<int>(thr_count()));
  desconectar();
  salir_ = true;
  // Needed when there is no heartbeat interval: getq() then waits without a deadline and would not
  // look at salir_ by itself. Posting it after desconectar() means the queue is active again and
  // can accept it.
  Bloque colgar = crea_bloque_vacio(MB_COLGAR);
  if (!colgar) {
    if (lg) lg->log(0, r_.detener_badalloc, nombre_, "bad_alloc");
  } else if (encola_con_plazo(msg_queue(), colgar, 3) != 0) {
    if (lg) lg->log(10, "%s::detener()=> no es posible encolar thr_count()=%d\n", nombre_, static_cast<int>(thr_count()));
  }
  if (lg) lg->log(10, "%s::detener()=> wait de thr_count()=%d\n", nombre_, static_cast<int>(thr_count()));
  // With an acceptor the thread may be detached, so its end is learned from hilo_terminado_
  // instead of a join.
  if (acceptor_2_)
    espera_fin_hilo();
  else
    wait();
  if (lg) lg->log(10, "%s::detener()=> fin\n", nombre_);
  return -1;
}

// ACE calls this hook on the task's thread once svc() has returned, so it is the last step of the
// thread's use of the writer.
int WriterHostBase::close(u_long) {
  {
    std::lock_guard<std::mutex> g(fin_mtx_);
    hilo_terminado_ = true;
    // Notified with the mutex still held, so notify_all() has finished before a waiter can return
    // and go on to release the writer.
    fin_cv_.notify_all();
  }
  if (acceptor_2_) soltar();  // may delete this: nothing after it
  return 0;
}

// Asks the thread to end without waiting for it and without touching the socket; the queued block
// wakes a blocked dequeue.
void WriterHostBase::desvincula_local() {
  salir_ = true;
  Bloque colgar = crea_bloque_vacio(MB_COLGAR);
  if (colgar) encola_con_plazo(msg_queue(), colgar, 3);
}

void WriterHostBase::espera_fin_hilo() {
  std::unique_lock<std::mutex> g(fin_mtx_);
  // The predicate covers a thread that ended before this call, whose notification has already
  // passed.
  fin_cv_.wait(g, [this] { return hilo_terminado_; });
}

void WriterHostBase::soltar() {
  // fetch_sub returns the value before the subtraction. From 2, the first holder sees 2 and
  // leaves; the second sees 1 and deletes the object. The writer must therefore be on the heap,
  // and a caller may not use it afterwards.
  if (referencias_.fetch_sub(1) == 1) delete this;
}

// ---- host connection -------------------------------------------------------

void WriterHostBase::set_host_address() {
  QOR::qorLog* lg = bitacora();
  char clave_puerto[32];
  std::snprintf(clave_puerto, sizeof clave_puerto, "PORTTARGET_%d", indice_conexion_);
  const char* clave_ip = "IP_ZEV_1";
  // Kept because indice_ip_ moves on below, before the result of the connection is known;
  // conectar() copies it to indice_ip_ok_ on success.
  indice_ip_usado_ = indice_ip_;
  // The index advances on each call, whether or not the connection then succeeds. Starting from 1,
  // successive attempts use IP_ZEV_1, IP_ZEV_2, IP_ZEV_3 and then IP_ZEV_1 again.
  switch (indice_ip_) {
    case 2:
      clave_ip = "IP_ZEV_2";
      if (lg) lg->log(10, "%s::Ip secundaria es %s", nombre_, clave_ip);
      indice_ip_ = 3;
      break;
    case 3:
      clave_ip = "IP_ZEV_3";
      if (lg) lg->log(10, "%s::Ip Tercera es %s", nombre_, clave_ip);
      indice_ip_ = 1;
      break;
    // Takes 1 and also any value outside 2 and 3, so an unexpected index falls back to the first
    // address.
    default:
      clave_ip = "IP_ZEV_1";
      if (lg) lg->log(10, "%s:: Ip principal es %s", nombre_, clave_ip);
      indice_ip_ = 2;
      break;
  }
  Configuracion& cfg = st_wrk::instancia()->config;
  std::string puerto = cfg.get(seccion_, clave_puerto);
  std::string host = cfg.get(seccion_, clave_ip);
  addr_.set(static_cast<u_short>(std::atoi(puerto.c_str())), host.c_str());
  char texto[64] = {};
  addr_.get_host_addr(texto, sizeof texto);
  if (lg) lg->log(10, "%s::set_host_address=>dir_host=[%s:%d]\n", nombre_, texto, addr_.get_port_number());
}

// Makes one attempt against the next address in the rotation. Returns 0 with stream_ and com_
// ready for use, or -1 with conectado_ false or the attempt not made; retrying is left to svc().
int WriterHostBase::conectar() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  if (lg) lg->log(10, "%s::conectar()...", nombre_);
  if (!r_.ventana_al_conectar) {
    if (w->out_of_hours.load()) return -1;
  } else {
    const int ahora = segundos_hoy();
    if (ahora < desde_ || ahora > hasta_) {
      w->out_of_hours = true;
      desconectar();
    }
    if (w->stop_requested.load()) {
      salir_ = true;
      return -1;
    }
  }
  set_host_address();
  // The socket is opened and configured in a local object, so other threads do not see a
  // half-prepared handle in stream_.
  ACE_SOCK_Stream nuevo;
  ACE_SOCK_Connector conector;
  if (conector.connect(nuevo, addr_) == -1) {
    if (lg) {
      lg->log(0, r_.conectar_error, nombre_, errno_texto().c_str(), addr_.get_port_number());
      lg->log(300, "%s::conectar() RC=-1", nombre_);
    }
    nuevo.close();
    if (lg) {
      lg->log(300, "%s::conectar() close_reader", nombre_);
      lg->log(300, "%s::conectar() close_writer", nombre_);
      lg->log(300, "%s::conectar() close", nombre_);
    }
    // Cleared so that the failed connect does not show up as the cause of a later error that reads
    // errno.
    errno = 0;
    conectado_ = false;
    sesion_ = false;
    if (lg) lg->log(300, "%s::conectar() conectado.sesion false", nombre_);
    return -1;
  }
  const ACE_HANDLE h = nuevo.get_handle();
  ACE_INET_Addr remoto;
  nuevo.get_remote_addr(remoto);
  if (lg) lg->log(10, "%s::conectar()=>HANDLE=%d Port=%d\n", nombre_, static_cast<int>(h), remoto.get_port_number());

  Configuracion& cfg = w->config;
  SetTcpOption(h, "TCP_SNDBUF", seccion_);
  SetTcpOption(h, "TCP_RCVBUF", seccion_);
  if (lg) lg->log(10, "%s::conectar()=>TCP_KEEPALIVE=%s\n", nombre_, cfg.get(seccion_, "TCP_KEEPALIVE").c_str());
  if (cfg.get_int(seccion_, "TCP_KEEPALIVE") != 0) SetKeepaliveOptions(h, seccion_);
  // These options are applied when their setting is a non-zero number; a missing or zero value
  // leaves the system default and is just logged.
  static const char* const opciones[] = {"TCP_NODELAY", "TCP_KEEPIDLE", "TCP_KEEPINTVL", "TCP_KEEPCNT"};
  for (const char* op : opciones) {
    if (cfg.get_int(seccion_, op) != 0)
      SetTcpOption(h, op, seccion_);
    else if (lg)
      lg->log(10, "%s::conectar()=>sin %s=%s\n", nombre_, op, cfg.get(seccion_, op).c_str());
  }
  if (r_.socket_no_bloqueante) nuevo.enable(ACE_NONBLOCK);
  if (r_.lee_buffers_socket && lg) {
    int rcv = 0, snd = 0;
    int len = sizeof rcv;
    ACE_OS::getsockopt(h, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&rcv), &len);
    // getsockopt() writes the returned size into len, so it is set again before the second call.
    len = sizeof snd;
    ACE_OS::getsockopt(h, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&snd), &len);
    lg->log(10, "%s::conectar()=>SO_RCVBUF=%d\n", nombre_, rcv);
    lg->log(10, "%s::conectar()=>SO_SNDBUF=%d\n", nombre_, snd);
  }
  if (lg) {
    char texto[64] = {};
    remoto.get_host_addr(texto, sizeof texto);
    lg->log(0, "%s::conectar()=>conexion establecida REM-DIR=[%s:%d]\n", nombre_, texto, remoto.get_port_number());
  }
  {
    // detener() can run desconectar() on another thread, so the handle is published under the lock
    // that desconectar() takes.
    ACE_Guard<ACE_Thread_Mutex> g(lock_);
    stream_.set_handle(h);
    cierre_pendiente_ = false;
  }
  // From here stream_ alone holds the handle, and closing it is the task of desconectar(),
  // detiene_reader() or the destructor.
  nuevo.set_handle(ACE_INVALID_HANDLE);
  com_->set_nombre(nombre_);
  com_->set_stream(&stream_);
  if (cfg.get_int(seccion_, "DEBUG_COMM") > 0) com_->set_log(w->log);
  indice_ip_ok_ = indice_ip_usado_;
  // Set last, once the stream and com_ are ready, because the main loop goes on to dequeue and
  // send as soon as it reads true.
  conectado_ = true;
  return 0;
}

// Shuts the connection down, wakes whoever waits on the queue and, in client mode, ends the
// writer's activity. It can be called with no open socket, and from the writer's thread or another
// one through detener().
void WriterHostBase::desconectar() {
  QOR::qorLog* lg = bitacora();
  if (lg) lg->log(10, "%s::desconectar()...", nombre_);
  {
    ACE_Guard<ACE_Thread_Mutex> g(lock_);
    if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>mtx_aquire ...\n", nombre_);
    if (stream_.get_handle() != ACE_INVALID_HANDLE) {
      // Shutting down both directions ends a read or write blocked on the socket, which closing
      // the handle alone does not guarantee.
      stream_.close_reader();
      if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>close_reader ...\n", nombre_);
      stream_.close_writer();
      if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>close_writer ...\n", nombre_);
      // While a reader may still use the handle, it stays open: the system could give a closed
      // number to another connection and the reader would then read from that. detiene_reader()
      // does the close once the reader is gone.
      if (reader_vivo_) {
        cierre_pendiente_ = true;
      } else {
        stream_.close();
        if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>close ...\n", nombre_);
      }
    }
    conectado_ = false;
    sesion_ = false;
  }
  if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>mtx release ...\n", nombre_);
  // Deactivating and pulsing makes a blocked getq() return -1; activating again leaves the queue
  // usable. Blocks already queued stay there, since nothing is flushed here.
  msg_queue()->deactivate();
  if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>getMsgQueue()->deactivate() ...\n", nombre_);
  msg_queue()->pulse();
  if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>getMsgQueue()->pulse() ...\n", nombre_);
  msg_queue()->activate();
  if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>getMsgQueue()->activate() ...\n", nombre_);
  if (lg && r_.desconectar_extra) lg->log(10, r_.desconectar_extra, nombre_);
  if (lg) lg->log(10, "%s::desconectar()=>FIN", nombre_);
  if (r_.sale_fuera_de_horario && st_wrk::instancia()->out_of_hours.load()) {
    if (lg) lg->log(0, "WriterHost::desconectar...fuera de horario. Se reinicia\n");
    // Ends the whole process, with every session in it, and without running destructors or exit
    // handlers.
    ACE_OS::_exit(-1);
  }
  // A client-mode writer does not outlive its connection, so the main loop leaves at its next
  // check. In listening mode it stays active and connects again.
  if (!modo_escucha()) activo_ = false;
}

// Sends one buffer at once, outside the queue, with compression and encryption set to '0'. n must
// fit in 32 bits. True means that enviar() returned a positive value.
bool WriterHostBase::envia(const void* datos, size_t n) {
  st_wrk* w = st_wrk::instancia();
  com_->set_puntero(datos, static_cast<uint32_t>(n), 0);
  com_->set_compresion('0');
  com_->set_cifrado('0');
  com_->set_log(w->log);
  return com_->enviar(1, w->config.get_int(seccion_, "TIMEOUT")) > 0;
}

void WriterHostBase::detiene_reader(const char* texto_detener, const char* texto_delete) {
  QOR::qorLog* lg = bitacora();
  ReaderHostBase* r = reader_;
  if (r) {
    // Called without lock_, so methods that take it, such as informar_desconectado(), can still
    // run while the reader stops.
    r->detener();
    if (lg && texto_detener) lg->log(300, texto_detener, nombre_);
    {
      ACE_Guard<ACE_Thread_Mutex> g(lock_);
      // Cleared under the lock before the delete, so estado_reader() finds either a live reader or
      // null.
      reader_ = nullptr;
    }
    delete r;
    if (lg && texto_delete) lg->log(300, texto_delete, nombre_);
  }
  ACE_Guard<ACE_Thread_Mutex> g(lock_);
  // Done even when there was no reader: from here desconectar() may close the handle itself, and a
  // close it had put off is carried out now.
  reader_vivo_ = false;
  if (cierre_pendiente_) {
    stream_.close();
    cierre_pendiente_ = false;
  }
}

// Sleeps in 50 ms slices so that a stop is noticed quickly; 2 seconds are 40 slices. False means
// it was cut short or salir_ is set. Zero or negative seconds do not sleep and just report salir_.
bool WriterHostBase::duerme(int segundos, bool corta_con_parada) {
  st_wrk* w = st_wrk::instancia();
  for (int ms = 0; ms < segundos * 1000; ms += 50) {
    if (salir_.load() || (corta_con_parada && w->stop_requested.load())) return false;
    ACE_OS::sleep(ACE_Time_Value(0, 50000));
  }
  return !salir_.load();
}

// ---- the thread --------------------------------------------------------------

int WriterHostBase::svc() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  if (lg) lg->log(10, "%s::svc()\n", nombre_);
  intervalo_latido_ = intervalo_latido_config();
  // Without a positive setting the queue keeps the marks it already has.
  if (w->config.get_int(seccion_, "HOST_QUEUE_BUFFER_HIGH") > 0) ajusta_marcas_cola(*msg_queue(), seccion_, nombre_);
  esperar_activacion();

  activo_ = true;
  reader_ = nullptr;
  // The defaults are 28800, which is 08:00:00, and 72000, which is 20:00:00.
  desde_ = segundos_de(w->config.get(seccion_, "STARTTIME"), 28800);
  hasta_ = segundos_de(w->config.get(seccion_, "ENDTIME"), 72000);
  if (lg) lg->log(10, "%s::svc() desde-hasta [%d-%d]...", nombre_, desde_, hasta_);
  primer_mensaje_ = r_.con_presentacion;
  reintentos_ = 0;
  // The first connection is tried without the reconnection wait.
  inmediato_ = true;

  // principal runs the checks and connects, and decolar handles the queue. salida and salida_flush
  // both end the loop, but the second also discards the blocks still queued.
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
    // 1. stop request
    if (w->stop_requested.load()) {
      salir_ = true;
      paso = Paso::salida;
      break;
    }
    // 2. daily window
    revisa_ventana();
    // 3.
    if (salir_.load()) {
      paso = Paso::salida_flush;
      break;
    }
    // 4.
    if (conectado_.load()) {
      paso = Paso::decolar;
      continue;
    }
    // 5-6. connecting
    if (!inmediato_) {
      Paso p = espera_reconexion();
      if (p != Paso::principal) {
        paso = p;
        break;
      }
    }
    bool fuera = false;
    // Each failed attempt has already moved to the next address, so the retries go round the three
    // configured hosts.
    while (conectar() != 0) {
      Paso p = espera_reconexion();
      if (p != Paso::principal) {
        paso = p;
        // The break leaves just the inner loop, so this flag carries the decision to the outer
        // one.
        fuera = true;
        break;
      }
    }
    if (fuera) break;
    if (lg) lg->log(15, "%s::svc()=>1=>conectado=%d salir=%d", nombre_, conectado_.load() ? 1 : 0, salir_.load() ? 1 : 0);
    // A stop may have arrived while connect() was blocked, so it is checked before a listener or a
    // session is started.
    if (salir_.load()) {
      paso = Paso::salida_flush;
      break;
    }
    if (modo_escucha()) {
      vigila_escucha();
      // The watch has ended, so the host is probed again without delay; a stop raised meanwhile is
      // caught by the checks at the top of the loop.
      inmediato_ = true;
      continue;
    }
    paso = modo_cliente();
  }

  if (paso == Paso::salida_flush) {
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>salir...\n", nombre_);
    if (lg) lg->log(10, "%s::svc=>MENSAJES PENDIENTES =%d\n", nombre_, static_cast<int>(msg_queue()->message_count()));
    // Releases the waiting blocks unsent.
    msg_queue()->flush();
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>flush...\n", nombre_);
  }
  // E2
  if (!desconectado_) desconectar();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>desconectar ...\n", nombre_);
  // Reached when no earlier step stopped the reader. The socket is already shut down, so a reader
  // blocked on it can finish.
  if (reader_) {
    if (lg) lg->log(10, "%s::svc()=>DETENIENDO READER-REMOTO\n", nombre_);
    detiene_reader(nullptr, "%s::svc()=>>reader delete ...\n");
  }
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>informar desconectado ...\n", nombre_);
  informar_desconectado(3);
  if (lg) lg->log(10, "%s::svc()=>FIN THREAD\n", nombre_);
  if (acceptor_2_) final_cliente();
  return r_.resultado_svc;
}

void WriterHostBase::revisa_ventana() {
  QOR::qorLog* lg = bitacora();
  const int ahora = segundos_hoy();
  // Both limits belong to the window: with 28800 to 72000, second 72000 is still inside and 72001
  // is not.
  if (ahora >= desde_ && ahora <= hasta_) return;
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>timenow ..%d\n", nombre_, ahora);
  if (lg) lg->log(10, "%s::svc()=>fuera del horario\n", nombre_);
  st_wrk::instancia()->out_of_hours = true;
  // A client-mode session is not cut here; just the shared flag is raised.
  if (modo_escucha()) {
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>fuerahorario=1 y conectado=%d ..\n", nombre_, conectado_.load() ? 1 : 0);
    int n = acceptor_1_->getconectados();
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>getconectados() %d ..\n", nombre_, n);
    // The listener is closed and the writer told to leave once no client remains. While some are
    // connected, just this writer's own connection is dropped.
    if (n <= 0) {
      acceptor_1_->close();
      salir_ = true;
    }
    desconectar();
  }
}

WriterHostBase::Paso WriterHostBase::espera_reconexion() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  // In client mode there is no second connection: whatever the cause, the thread is told to leave
  // and the pending blocks are discarded.
  if (!modo_escucha()) {
    salir_ = true;
    if (w->out_of_hours.load()) {
      if (lg) lg->log(0, "%s::svc()=>saliendo por fuera de horario \n", nombre_);
    } else {
      if (lg) lg->log(0, "%s::svc()=>saliendo perdida conexion al Host \n", nombre_);
    }
    return Paso::salida_flush;
  }
  const int segundos = w->config.get_int(seccion_, "TRECONEXION");
  if (lg) lg->log(10, "%s::svc()=>esperando %d segundos (%s) para reconexion\n", nombre_, segundos, seccion_);
  if (salir_.load()) return Paso::salida_flush;
  if (segundos > 0) duerme(segundos, false);
  // The wait ignores stop_requested, so it is checked here and turned into salir_.
  if (salir_.load() || w->stop_requested.load()) {
    salir_ = true;
    return Paso::salida_flush;
  }
  if (conectado_.load()) return Paso::decolar;
  return Paso::principal;
}

// Expects a connected writer: the listener opens only after the host has answered. On failure the
// connection and the listener are both closed, and svc() starts again with a new connection.
void WriterHostBase::vigila_escucha() {
  QOR::qorLog* lg = bitacora();
  if (acceptor_1_->open() != 0) {
    if (lg) lg->log(0, "%s", r_.escucha_error);
    desconectar();
    if (r_.pausa_fallo_escucha_s > 0) duerme(r_.pausa_fallo_escucha_s, true);
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>se ejecuto desconectar ..\n", nombre_);
    acceptor_1_->close();
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>se ejecuto acceptor_1.close ..\n", nombre_);
    return;
  }
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>ya fue iniciada la escucha local ..\n", nombre_);
  // The connection has served as a probe and is dropped; client-mode writers open their own in
  // svc().
  desconectar();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>se ejecuto desconectar 2 ..\n", nombre_);
  vigila();
}

void WriterHostBase::vigila() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  const int ahora = segundos_hoy();
  if (ahora < desde_ || ahora > hasta_) return;

  // Tells a listener that has had no clients yet, which keeps waiting, from one whose clients have
  // left, which is closed.
  bool hubo_clientes = false;
  for (;;) {
    // Five seconds between looks, cut short by a stop or salir.
    for (int ms = 0; ms < 5000 && !salir_.load() && !w->stop_requested.load(); ms += 50)
      ACE_OS::sleep(ACE_Time_Value(0, 50000));
    const int n = acceptor_1_->getconectados();
    if (n > 0 && !w->stop_requested.load()) {
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>getconectados>0  ..\n", nombre_);
      hubo_clientes = true;
      continue;
    }
    // With clients counted as 2, 1 and 0 on successive looks, the third look closes the listener
    // and returns, and svc() checks the host again before reopening it.
    if (hubo_clientes || salir_.load() || acceptor_1_->cerrado() || w->stop_requested.load()) {
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>se ejecutara acceptor_1.close 2 ..\n", nombre_);
      acceptor_1_->close();
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>se ejecuto acceptor_1.close 2 ..\n", nombre_);
      return;
    }
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>worker, salir %d,%d ..\n", nombre_, 0, salir_.load() ? 1 : 0);
  }
}

WriterHostBase::Paso WriterHostBase::modo_cliente() {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>ya fue iniciada la escucha local ..\n", nombre_);
  // a. one client at a time: no further client until the listener reopens.
  if (acceptor_2_ && r_.cierra_acceptor_2) acceptor_2_->close();
  // b. the local handler's id.
  for (int s = 0; r_.espera_id && s < 10 && id_.load() == 0 && !salir_.load(); ++s) duerme(1, true);
  // An id of 0 means that the local handler has not reported yet. The loop above gives it ten
  // rounds of up to one second, and without an id the session is abandoned.
  if (r_.espera_id && id_.load() == 0) {
    if (lg) lg->log(0, "%s::Svc() ERROR LocalWriter no informó el id \n", nombre_);
    salir_ = true;
    return Paso::salida_flush;
  }
  renombra();
  // c. the host reader.
  ReaderHostBase* r = crea_reader();
  if (!r) {
    if (lg) lg->log(0, r_.reader_badalloc, nombre_, "bad_alloc");
    salir_ = true;
    return Paso::salida_flush;
  }
  if (lg) {
    lg->log(10, "%s::%s=>stream=%x", nombre_, r->nombre(), static_cast<unsigned>(stream_.get_handle()));
    lg->log(10, "%s::%s=>QUEUES=%p %p ", nombre_, r->nombre(),
            static_cast<void*>(cola_local_), static_cast<void*>(msg_queue()));
  }
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>se crea ReaderHost ..\n", nombre_);
  // d. start it.
  r->set_id(id_.load());
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>seteo reader->id ..\n", nombre_);
  {
    // Set before the reader starts, so a desconectar() from another thread already leaves the
    // handle open for it.
    ACE_Guard<ACE_Thread_Mutex> g(lock_);
    reader_ = r;
    reader_vivo_ = true;
  }
  if (r->iniciar(com_->get_clave(), com_->get_longitud_clave()) != 0) {
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>fallo iniciar readerhost...\n", nombre_);
    {
      ACE_Guard<ACE_Thread_Mutex> g(lock_);
      reader_ = nullptr;
      // No reader is using the handle now, so the desconectar() below can close it directly.
      reader_vivo_ = false;
    }
    delete r;
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>delete reader...\n", nombre_);
    desconectar();
    // Tells svc() that the disconnection is done, so its exit path does not repeat it.
    desconectado_ = true;
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>se ejecuto desconectar 3...\n", nombre_);
    if (lg) lg->log(0, r_.reader_borrado, nombre_);
    if (!r_.salir_si_falla_reader) {
      // The writer connects again at once; a failed connect then ends it.
      desconectado_ = false;
      return Paso::principal;
    }
    salir_ = true;
    return Paso::salida_flush;
  }
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>iniciar reader  OK...\n", nombre_);
  // e. the reader has read its settings (or ended).
  if (r_.espera_reader_inicializado) {
    // Up to three 300-ms attempts, each ending as soon as the reader is ready.
    for (int intento = 1; intento <= 3 && !r->inicializado() && !r->terminado(); ++intento) {
      // Polled every 5 ms, so the three attempts wait about 900 ms at most. The session goes on
      // even if the reader is not ready by then.
      for (int ms = 0; ms < 300 && !r->inicializado() && !r->terminado(); ms += 5)
        ACE_OS::sleep(ACE_Time_Value(0, 5000));
      if (lg) lg->log(10, "%s::svc=>Reader inicializado intento=%d\n", nombre_, intento);
    }
  } else {
    duerme(1, true);
  }
  // f. stale blocks.
  if (lg) lg->log(10, "%s::svc=>MENSAJES PENDIENTES =%d\n", nombre_, static_cast<int>(msg_queue()->message_count()));
  // Blocks queued before the session began are discarded unsent. A hang-up or reader-error block
  // among them still counts: it sets salir_ and the session is not started.
  while (!msg_queue()->is_empty() && !salir_.load()) {
    if (lg) lg->log(10, "%s::svc=>MENSAJES PENDIENTES =%d\n", nombre_, static_cast<int>(msg_queue()->message_count()));
    ACE_Message_Block* mb = nullptr;
    // ACE deadlines are absolute times, so zero is long past and getq() returns at once.
    ACE_Time_Value ya(ACE_Time_Value::zero);
    if (getq(mb, &ya) == -1) {
      if (!conectado_.load()) return salir_.load() ? Paso::salida_flush : Paso::salida;
      break;
    }
    if (mb->msg_type() == MB_COLGAR) {
      if (lg) lg->log(0, "%s::svc()=>Decolando STATUS WRITERERROR\n", nombre_);
      salir_ = true;
    } else if (mb->msg_type() == MB_ERROR_LECTOR) {
      if (lg) lg->log(0, "%s::svc()=>Decolando STATUS READERERROR\n", nombre_);
      salir_ = true;
    }
    mb->release();
  }
  // g.
  if (salir_.load()) {
    if (reader_) {
      // Disconnecting first releases a reader blocked on the socket; detiene_reader() then stops
      // it and does the close that was put off.
      desconectar();
      desconectado_ = true;
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>desconectar 11...\n", nombre_);
      detiene_reader("%s::svc()=>>reader detener ...\n", "%s::svc()=>>reader delete ...\n");
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>reader =0 ...\n", nombre_);
    }
    return Paso::salida_flush;
  }
  // h. in session: the local reader starts sending.
  sesion_ = true;
  // The number of failed dequeues that decola() tolerates in this session.
  reintentos_ = 5;
  return Paso::decolar;
}

// Handles one event: a block, a heartbeat due, a stop or a failed dequeue. The result tells svc()
// to run its checks again or to leave, so stop and window are looked at between blocks.
WriterHostBase::Paso WriterHostBase::decola() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  renombra();
  if (r_.decolar_antes.texto && traza(lg, r_.decolar_antes.nivel))
    lg->log(r_.decolar_antes.nivel, r_.decolar_antes.texto, nombre_, intervalo_latido_);
  if (r_.decolar_antes_2.texto && traza(lg, r_.decolar_antes_2.nivel))
    lg->log(r_.decolar_antes_2.nivel, r_.decolar_antes_2.texto, nombre_);
  ACE_Message_Block* mb = nullptr;
  int rc;
  bool latido = false;
  if (intervalo_latido_ > 0) {
    // Cleared so that an old value is not taken for a timeout below.
    errno = 0;
    ACE_Time_Value inicio = ACE_OS::gettimeofday();
    // getq() takes a moment, not a duration: with an interval of 30, the deadline is 30 seconds
    // after inicio.
    ACE_Time_Value plazo = inicio + ACE_Time_Value(intervalo_latido_);
    rc = getq(mb, &plazo);
    if (rc == -1 && !w->stop_requested.load()) {
      const int error = errno;
      if (lg)
        lg->log(10, "%s::svc()=> timing ... %lu/%lu/%ld, errno=%d\n", nombre_, static_cast<unsigned long>(inicio.msec()),
                static_cast<unsigned long>(plazo.msec()), static_cast<long>(plazo.msec() - inicio.msec()), error);
      // Just an expired wait calls for a heartbeat. Other failures, such as a queue deactivated by
      // desconectar(), continue to the retry count.
      if (error == EWOULDBLOCK || error == ETIME || error == EAGAIN) latido = true;
    }
  } else {
    rc = getq(mb);
  }
  if (w->stop_requested.load()) {
    // A block taken just as the stop arrived is dropped unsent.
    if (mb) mb->release();
    activo_ = false;
    return Paso::salida;
  }
  if (latido) {
    envia_latido();
    errno = 0;
    return activo_.load() ? (inmediato_ = false, Paso::principal) : Paso::salida;
  }
  if (traza(lg, r_.decolar_salida.nivel)) lg->log(r_.decolar_salida.nivel, r_.decolar_salida.texto, nombre_, rc);
  if (rc == -1) {
    if (lg) lg->log(0, "%s::svc()=>ERROR en decola state=%d, %s", nombre_, msg_queue()->state(), std::strerror(errno));
    // From 5, five failures bring the count to 0 and the sixth ends the writer. A successful
    // dequeue does not restore it.
    if (reintentos_ < 1) {
      activo_ = false;
      return Paso::salida;
    }
    --reintentos_;
  } else {
    if (r_.decolar_fin.texto && traza(lg, r_.decolar_fin.nivel)) lg->log(r_.decolar_fin.nivel, r_.decolar_fin.texto, nombre_);
    switch (mb->msg_type()) {
      case MB_DATOS:
        // envia_datos() takes over the block and releases it, so this return must skip the release
        // below.
        return envia_datos(mb);
      case MB_COLGAR:
        if (lg) lg->log(10, r_.colgar, nombre_);
        if (!modo_escucha()) activo_ = false;
        if (traza(lg, 300)) lg->log(300, "%s::svc()=>>hangup  ...\n", nombre_);
        break;
      case MB_ERROR_LECTOR:
        if (lg) lg->log(0, r_.error_lector, nombre_);
        // In client mode this also clears activo_, so the check after the switch ends the thread.
        // The socket is shut down before the reader is stopped, so a blocked read cannot hold it
        // up.
        desconectar();
        desconectado_ = true;
        if (traza(lg, 300)) lg->log(300, "%s::svc()=>>desconectar 6 ...\n", nombre_);
        detiene_reader("%s::svc()=>>reader detener ...\n", "%s::svc()=>>reader delete ...\n");
        break;
      default:
        if (lg) lg->log(10, r_.desconocido, nombre_);
        if (!modo_escucha()) activo_ = false;
        if (traza(lg, 300)) lg->log(300, "%s::svc()=>>hangup  2 ...\n", nombre_);
        break;
    }
    mb->release();
    if (traza(lg, 300)) {
      lg->log(300, "%s::svc()=>>release mb ...\n", nombre_);
      lg->log(300, "%s::svc()=>>mb=0 ...\n", nombre_);
    }
  }
  if (!activo_.load()) return Paso::salida;
  inmediato_ = false;
  return Paso::principal;
}

// Owns mb from the call on and releases it on each path.
WriterHostBase::Paso WriterHostBase::envia_datos(ACE_Message_Block* mb) {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 10)) lg->log(10, r_.datos, nombre_);
  while (!conectado_.load() && activo_.load()) {
    if (lg) lg->log(10, r_.datos_espera, nombre_, 2);
    ACE_OS::sleep(2);
  }
  // A listening writer has no session to send on, so the block is discarded.
  if (!activo_.load() || modo_escucha()) {
    mb->release();
    return activo_.load() ? (inmediato_ = false, Paso::principal) : Paso::salida;
  }
  if (primer_mensaje_) {
    bool consumido = primer_bloque(mb);
    mb->release();
    // When primer_bloque() returns false the flag stays set and the next block is offered to it as
    // well. The block is released in both cases and does not reach the normal send.
    if (consumido) primer_mensaje_ = false;
    if (!activo_.load()) return Paso::salida;
    inmediato_ = false;
    return Paso::principal;
  }

  // Blocks already waiting behind this one leave in the same write (in
  // order, each unchanged); nothing waits for more to arrive.
  lote_.clear();
  lote_.push_back(mb);
  size_t bytes = mb->length();
  // A last argument of 0 goes with the first block of a batch and 1 with those added behind it.
  com_->set_puntero(mb->rd_ptr(), static_cast<uint32_t>(mb->length()), 0);
  // The limit is tested before adding, so the last block may pass it: 60000 bytes waiting with a
  // block of 10000 behind leave as one send of 70000.
  while (bytes < MAX_LOTE) {
    ACE_Message_Block* sig = nullptr;
    ACE_Time_Value ya(ACE_Time_Value::zero);
    // Looking before taking leaves a control block at the head of the queue, where decola() finds
    // it after the data that preceded it.
    if (msg_queue()->peek_dequeue_head(sig, &ya) == -1 || !sig || sig->msg_type() != MB_DATOS) break;
    if (getq(sig, &ya) == -1) break;
    lote_.push_back(sig);
    bytes += sig->length();
    com_->set_puntero(sig->rd_ptr(), static_cast<uint32_t>(sig->length()), 1);
  }
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>enviando ... BYTES=%d", nombre_, static_cast<int>(bytes));
  if (traza(lg, 400))
    for (ACE_Message_Block* b : lote_) lg->dump(400, es_mcas_, b->rd_ptr(), b->length());
  st_wrk* w = st_wrk::instancia();
  antes_de_enviar();
  com_->set_compresion('0');
  com_->set_cifrado('0');
  com_->set_log(w->log);
  const int rc = com_->enviar(1, w->config.get_int(seccion_, "TIMEOUT"));
  // Released only after enviar() has returned, because com_ was given pointers into these blocks.
  // They are released on failure too, so a failed batch is not sent again.
  for (ACE_Message_Block* b : lote_) b->release();
  lote_.clear();
  if (rc > 0) {
    if (traza(lg, 10)) lg->log(10, "%s::svc()=>envio OK (RC=%d, H=%d)", nombre_, rc, static_cast<int>(stream_.get_handle()));
  } else {
    if (lg) lg->log(0, r_.envio_error, nombre_, addr_.get_port_number());
    // After a failed send the connection is given up as a whole: shut down first, then the reader
    // is stopped and the handle closed.
    desconectar();
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>desconectar 8 ...\n", nombre_);
    detiene_reader("%s::svc()=>>reader detener ...\n", "%s::svc()=>>reader delete ...\n");
  }
  if (!activo_.load()) return Paso::salida;
  inmediato_ = false;
  return Paso::principal;
}

// Last step of a client-mode thread: tells the local handler, closes its own queue to new blocks
// and then reports to the acceptor. It needs acceptor_2_, which svc() checks, and runs before
// close(u_long) drops the thread's reference.
void WriterHostBase::final_cliente() {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>acceptor_2 desconectar ...\n", nombre_);
  if (id_.load() == 0 && lg) lg->log(0, "%s::detener()=> ERROR LocalWriter no informó el ID\n", nombre_);
  // The local handler is told even when it never gave its id: it must not
  // wait for a session that will never come.
  Cola_Mensajes* cola = cola_local_;
  if (cola) {
    if (lg) lg->log(10, "%s::detener()=> puntero desactivado LW %p \n", nombre_, static_cast<void*>(cola));
    Bloque colgar = crea_bloque_vacio(MB_COLGAR);
    // The null test comes first, so a block that could not be created is not queued and both
    // failures share the same trace.
    if (!colgar || encola_con_plazo(cola, colgar, 3) != 0) {
      if (lg) lg->log(10, "%s::detener()=> no es posible encolar LW\n", nombre_);
    }
  } else if (lg) {
    lg->log(10, "%s::detener()=> puntero  es null LW\n", nombre_);
  }
  // Nothing more is taken from this queue: later senders fail at once.
  msg_queue()->deactivate();
  // Releases what was queued before the deactivation, since no thread will dequeue it now.
  msg_queue()->flush();
  acceptor_2_->desconectar();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>acceptor_2 desconectar finalizo ...\n", nombre_);
}
