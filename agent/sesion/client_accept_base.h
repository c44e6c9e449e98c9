// DESIGN - where the agent's threads meet (the session assembly).
//
// Threads
//  - service thread (console mode: main thread): the main task, then the
//    reactor's event loop; the acceptors' callbacks (make_svc_handler,
//    activate_svc_handler) run here. The signal / service-control handler
//    only sets st_wrk::stop_requested and wakes the loop.
//  - log thread (when the log writer runs one): empties the log's own queue.
//  - per configured connection: one VigiaEscucha (listener watcher).
//  - per local client session: WriterSesion (WriterHost / WriterHostFix),
//    ReaderHost(Fix), LocalWriter(Fix), LocalReader(Fix), one thread each;
//    every task start passes a two-party barrier before its starter goes on.
//
//   client --> LocalReader --[queue A]--> WriterSesion --> host
//   client <-- LocalWriter <--[queue B]-- ReaderHost   <-- host
//
// Queues (ACE queues, priority-0 enqueues: units keep their order; water
// marks 16384/16384 or HOST_QUEUE_BUFFER_HIGH/LOW; rules in agent/proto/cola.h)
//  A  the session writer's queue. Filled by the LocalReader: records (below
//     the per-unit trace level, the units of one read in one block) and the
//     first message wait for room (encola_o_espera); aggregated blocks,
//     fixed-record units (below the per-unit trace level, the units read
//     together in one block) and the reader-error status wait TIME_QUEUE seconds,
//     counted afresh for each block (encola_con_plazo), a refusal ends the
//     reader; its hang-up waits for room. Also a hang-up from detener()/desvincula_local() (encola_colgar,
//     3 s, dropped if still full). Emptied by the session writer only, which
//     sends the data blocks already waiting (up to 64 KiB) in one send.
//  B  the local handler's queue. Filled by the host reader (each data block
//     - one unit, or below the per-unit trace level the consecutive records
//     of one read or of one expanded block, or the plain fixed-record units
//     read together - waits TIME_QUEUE seconds,
//     encola_con_plazo; a refusal ends the reader), the
//     host reader's final hang-up (waits TIME_QUEUE seconds; if the queue is
//     still full it deactivates the queue, which ends the LocalWriter even in
//     the middle of a write to a client that no longer reads) and the session
//     writer's final hang-up (encola_colgar). Emptied by the LocalWriter only;
//     below the per-unit trace level it writes the plain blocks waiting (up
//     to 256 KiB) with one gathered send.
//  Below the per-unit trace level the producer of A (both variants) and of
//  B (record connections) writes to the peer itself while nothing it queued
//  is still waiting or being written (SalidaDirecta); what does not go at
//  once is queued as above.
//  The listener watcher's queue only ever receives detener()'s hang-up; it
//  is flushed when the watcher ends.
// Only hang-up (0x89) and reader-error (0x201) blocks end another task.
//
// Shared flags (st_wrk, atomics polled without a lock)
//  stop_requested  set by the stop handler; every loop polls it.
//  out_of_hours    set by a host task outside the daily window; record tasks
//                  then end the process (-1) on the next disconnect.
//  encriptar, respuesta_7 and the session key: written by the host reader
//                  on the reply to 0007 (key first), read by the LocalReader.
//  Per session: the writer's conectado() (link up and in session) is read by
//  the local reader and the host reader; the acceptor's connection count by
//  the listener watcher.
//
// Ends of a session
//  - client leaves: LocalReader -> reader error (if the link is up) + hang-up
//    on A -> the writer disconnects, stops the host reader, hangs up B, calls
//    the acceptor's desconectar() -> the LocalWriter closes the client and
//    stops the LocalReader;
//  - host leaves: host reader -> hang-up on B -> the LocalWriter closes the
//    client and stops the LocalReader, whose end puts its hang-up on A;
//  - agent stop: the main task has the acceptor hang up every live writer's
//    queue and waits, with a bound, until each writer is deleted and every
//    thread of its session has finished (termina_sesiones); only then does
//    the process leave main and run its static destructors (the log, the
//    framework's locks), which a session thread must never outlive.
// Lifetime: a session writer is deleted by whichever of its thread and its
// LocalWriter lets go last (VinculoSesion); the LocalWriter deletes itself
// when its thread ends, after its LocalReader stopped and the writer's thread
// (hence the host reader) ended. The host socket is closed only after the
// host reader stopped (EnlaceHost).
//
// ClientAcceptBase<HANDLER> - the listening half shared by the local
// acceptors: the address (IPSOURCE_1 and the connection's PORTSOURCE_n), the
// open/close rounds driven by the connection's listener watcher,
// the count of open local connections, and the bookkeeping of the sessions
// the acceptor made: their writers until deleted, and their threads (the
// session writer's and the handler's, both detached, run under the
// acceptor's own thread manager), so that the acceptor can end them all and
// wait until they are gone. HANDLER is the local connection handler the acceptor
// makes for each client (LocalWriter for ordinary connections, LocalWriterFix
// for fixed-record ones).
//
// Shared too: building one client's session (crea_sesion: the session's host
// writer and handler, linked, the writer started, the connection counted)
// and the handler's activation. The variants add make_svc_handler (whether a
// client is served, and which writer), desconectar (what the end of a
// client's session does) and their hooks.
//
// Threads: the framework callbacks run on the reactor's thread; open/close on
// host writers' threads (the reactor's token serialises the listener's
// registration); desconectar and sesion_liberada on the session's threads;
// getconectados anywhere.
#pragma once

#include <ace/Acceptor.h>
#include <ace/INET_Addr.h>
#include <ace/OS_NS_sys_time.h>
#include <ace/OS_NS_unistd.h>
#include <ace/Reactor.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/Thread_Manager.h>

#include <algorithm>
#include <cerrno>
#include <exception>
#include <memory>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>

#include "agent/config/bitacora.h"
#include "agent/config/puerto.h"
#include "agent/config/st_wrk.h"
#include "agent/proto/escucha_local.h"
#include "agent/proto/interfaces.h"
#include "agent/proto/rol.h"
#include "libqor/com/com_tcp.h"
#include "libqor/log/qor_log.h"
#include "libqor/util/utilidades.h"

class WriterSesion;

template <class HANDLER>
class ClientAcceptBase : public ACE_Acceptor<HANDLER, ACE_SOCK_ACCEPTOR>,
                          public interface_msg_queue,
                          public interface_Client_Accept,
                          public EscuchaLocal {
 public:
  using Base = ACE_Acceptor<HANDLER, ACE_SOCK_ACCEPTOR>;
  // The acceptor's own open(address, ...) stays callable beside open() below.
  using Base::open;

  ~ClientAcceptBase() override = default;

  // The acceptors own no queue.
  ColaMensajes* getMsgQueue() override { return nullptr; }

  int iniciar() override {
    QOR::qorLog* lg = bitacora();
    if (lg) {
      lg->log(10, "%s::iniciar()\n", clase_);
      lg->log(15, "%s::iniciar()=>rol_=%c indice_=%d\n", clase_, letra_rol(rol_), indice_);
    }
    char clave_puerto[32];
    std::snprintf(clave_puerto, sizeof clave_puerto, "PORTSOURCE_%d", indice_);
    if (lg) lg->log(15, "%s::iniciar()=>buscando=%s\n", clase_, clave_puerto);
    Configuracion& cfg = st_wrk::instancia()->config;
    const std::string seccion = st_wrk::instancia()->seccion;
    const std::string puerto = cfg.get(seccion.c_str(), clave_puerto);
    const std::string host = cfg.get(seccion.c_str(), "IPSOURCE_1");
    // A port that is not 1..65535 is refused: the listener is never opened
    // (open() fails with its line) rather than opened on some other port.
    const int numero = puerto_de_texto(puerto);
    puerto_valido_ = numero > 0;
    if (!puerto_valido_ && lg)
      lg->log(0, "%s::iniciar()=>ERROR puerto invalido %s=[%s]\n", clase_, clave_puerto, puerto.c_str());
    direccion_.set(static_cast<u_short>(puerto_valido_ ? numero : 0), host.c_str());
    if (lg) lg->log(10, "%s::iniciar()=>DIR=[%s:%d]\n", clase_, texto_direccion().c_str(), direccion_.get_port_number());
    this->reactor(reactor_);
    if (lg) lg->log(10, "%s::iniciar()=>FIN OK\n", clase_);
    return 0;
  }

  int open() override {
    QOR::qorLog* lg = bitacora();
    if (lg) lg->log(15, "%s::open\n", clase_);
    if (st_wrk::instancia()->stop_requested.load()) {
      if (lg) lg->log(0, "%s::open detener\n", clase_);
      return 0;
    }
    std::lock_guard<std::mutex> g(escucha_mtx_);
    if (lg) lg->log(15, "%s::open antes while\n", clase_);
    for (int i = 0; i < 10 && this->get_handle() != ACE_INVALID_HANDLE; ++i) {
      if (lg)
        lg->log(1, "%s::open esperando se libere escucha... H=%d (%s:%d)\n", clase_, static_cast<int>(this->get_handle()),
                texto_direccion().c_str(), direccion_.get_port_number());
      ACE_OS::sleep(1);
    }
    if (lg) lg->log(15, "%s::open valido handle\n", clase_);
    this->reactor(reactor_);
    if (!puerto_valido_) errno = EINVAL;
    if (!puerto_valido_ || Base::open(direccion_, reactor_, 0, 0, 1) == -1) {
      if (lg) lg->log(0, "%s::open=>ERROR en ::open %s\n", clase_, errno_texto().c_str());
      return -1;
    }
    cerrado_ = false;
    if (lg)
      lg->log(15, "%s::open H=%d (%s:%d)\n", clase_, static_cast<int>(this->get_handle()), texto_direccion().c_str(),
              direccion_.get_port_number());
    return 0;
  }

  int close() override {
    QOR::qorLog* lg = bitacora();
    std::lock_guard<std::mutex> g(escucha_mtx_);
    const int h = static_cast<int>(this->get_handle());
    if (lg) lg->log(15, "%s::close H=%d (%s:%d)\n", clase_, h, texto_direccion().c_str(), direccion_.get_port_number());
    cerrado_ = true;
    if (this->get_handle() == ACE_INVALID_HANDLE) {
      if (lg)
        lg->log(15, "%s::close handle invalido H=%d (%s:%d)\n", clase_, h, texto_direccion().c_str(),
                direccion_.get_port_number());
      return 0;
    }
    if (Base::close() == -1) {
      if (lg) lg->log(0, "%s::close()=> ERROR %s\n", clase_, errno_texto().c_str());
      return -1;
    }
    if (lg) lg->log(15, "%s::close return 0 H=%d (%s:%d)\n", clase_, h, texto_direccion().c_str(), direccion_.get_port_number());
    return 0;
  }

  int getconectados() override { return conexiones_.load(); }
  bool cerrado() override { return cerrado_.load(); }

  void sesion_liberada(const void* writer) override {
    if (QOR::qorLog* lg = bitacora())
      lg->log(15, "%s::close delete wri H=%d (%s:%d)\n", clase_, static_cast<int>(this->get_handle()),
              texto_direccion().c_str(), direccion_.get_port_number());
    // The destructor may be waiting for this: nothing touches the acceptor
    // after the lock is released.
    std::lock_guard<std::mutex> g(mutex_);
    auto it = std::find_if(vivos_.begin(), vivos_.end(),
                           [writer](WriterSesion* escritor) { return static_cast<const void*>(escritor) == writer; });
    if (it != vivos_.end()) vivos_.erase(it);
    if (writer_conexion_ && static_cast<const void*>(writer_conexion_) == writer) writer_conexion_ = nullptr;
    vivos_cv_.notify_all();
  }

  // The listening port.
  int puerto() const { return direccion_.get_port_number(); }

  // Framework callback: the session writer learns the handler's role, then
  // the handler opens (its open() starts the local reader and its thread).
  int activate_svc_handler(HANDLER* sh) override {
    if (QOR::qorLog* lg = bitacora())
      lg->log(15, "%s::activate_svc_handler H=%d ROL=%c(%s:%d)\n", clase_, static_cast<int>(sh->get_handle()),
              letra_rol(rol_), texto_direccion().c_str(), puerto());
    prepara_handler(sh);
    if (interface_conexion* c = sh->conexion()) c->informar_conectado(rol_);
    return Base::activate_svc_handler(sh);
  }

 protected:
  // Texts of crea_sesion: memory exhaustion for the writer and for the
  // handler (%s: the error), and the new count of connections (%d).
  struct TextosSesion {
    const char* sin_writer;
    const char* sin_handler;
    const char* cuenta;
  };

  // Builds one client's session: a session writer of class WRITER (its own
  // message layer object), the handler, their lifetime link; starts the
  // writer and counts the connection. `es_actual`: the writer becomes
  // writer_conexion_ (the one the ordinary acceptor closes). 0 with `sh`
  // set, or -1 with the client refused (accepted and closed at once).
  template <class WRITER>
  int crea_sesion(HANDLER*& sh, const TextosSesion& t, bool es_actual) {
    QOR::qorLog* lg = bitacora();
    WRITER* escritor = nullptr;
    try {
      std::unique_ptr<QOR::Com_TCP> com(new QOR::Com_TCP(QOR::Com::CLIENTE));
      escritor = new WRITER(indice_, es_mcas_, com.get());
      com.release();
    } catch (const std::exception& e) {
      if (lg) lg->log(0, t.sin_writer, e.what());
      rechaza("sin memoria");
      return -1;
    }
    prepara_writer(escritor);
    escritor->thr_mgr(&hilos_);
    HANDLER* lw = nullptr;
    try {
      lw = new HANDLER(rol_, escritor, escritor, indice_, st_wrk::instancia()->seccion.c_str(), this, es_mcas_);
    } catch (const std::exception& e) {
      if (lg) lg->log(0, t.sin_handler, e.what());
      delete escritor;
      rechaza("sin memoria");
      return -1;
    }
    lw->thr_mgr(&hilos_);
    escritor->set_local(lw, this, 0);
    lw->set_vinculo(escritor);
    {
      std::lock_guard<std::mutex> g(mutex_);
      vivos_.push_back(escritor);
      if (es_actual) writer_conexion_ = escritor;
    }
    if (escritor->iniciar() == -1) {
      if (lg) lg->log(0, "ERROR: problemas iniciando New-host-writer\n");
      st_wrk::instancia()->stop_requested = true;
      // The handler never opens: deleting it releases the writer too.
      delete lw;
      rechaza("no se pudo iniciar el writer del host");
      return -1;
    }
    if (es_actual && lg) lg->log(15, "%s::addr y localaddr %d,%d \n", clase_, puerto(), lw->id());
    int n;
    {
      std::lock_guard<std::mutex> g(mutex_);
      n = ++conexiones_;
    }
    if (lg) lg->log(0, t.cuenta, n);
    sh = lw;
    return 0;
  }
  // A new session writer, before its handler exists.
  virtual void prepara_writer(WriterSesion*) {}
  // A handler about to be activated.
  virtual void prepara_handler(HANDLER*) {}

  ClientAcceptBase(const char* clase, int indice, unsigned rol, ACE_Reactor* reactor, short es_mcas)
      : rol_(rol), indice_(indice), es_mcas_(es_mcas), reactor_(reactor) {
    std::snprintf(clase_, sizeof clase_, "%s", clase);
  }


  std::string texto_direccion() const {
    char texto[64] = {};
    direccion_.get_host_addr(texto, sizeof texto);
    return texto;
  }

  // Ends every session still alive and waits, until `limite`, until their
  // writers are deleted and their threads have left the thread manager
  // (detached ones too: a thread still finishing after its object's deletion
  // must be gone before the process runs its static destructors). The main
  // task calls it with its bound; the variants' destructors without one
  // (time_point::max()), which then only confirms that nothing is left.
  bool termina_sesiones(std::chrono::steady_clock::time_point limite) override {
    using reloj = std::chrono::steady_clock;
    QOR::qorLog* lg = bitacora();
    {
      std::unique_lock<std::mutex> g(mutex_);
      for (WriterSesion* escritor : vivos_) pide_fin(escritor);
      int segundos = 0;
      while (!vivos_.empty()) {
        const reloj::time_point ahora = reloj::now();
        if (ahora >= limite) {
          if (lg) lg->log(0, "%s::ERROR %d sesiones no terminaron a tiempo\n", clase_, static_cast<int>(vivos_.size()));
          return false;
        }
        const reloj::time_point tramo = limite - ahora > std::chrono::seconds(1) ? ahora + std::chrono::seconds(1) : limite;
        if (vivos_cv_.wait_until(g, tramo) == std::cv_status::timeout && lg && ++segundos % 10 == 0)
          lg->log(1, "%s::esperando fin de %d sesiones\n", clase_, static_cast<int>(vivos_.size()));
      }
    }
    int r;
    if (limite == reloj::time_point::max()) {
      r = hilos_.wait();
    } else {
      // The manager takes an absolute time of the system clock.
      const auto resto = std::chrono::duration_cast<std::chrono::microseconds>(limite - reloj::now());
      const ACE_Time_Value fin = ACE_OS::gettimeofday() + ACE_Time_Value(std::max(resto, std::chrono::microseconds(0)));
      r = hilos_.wait(&fin);
    }
    if (r != 0 && lg)
      lg->log(0, "%s::ERROR %d hilos de sesion no terminaron a tiempo\n", clase_, static_cast<int>(hilos_.count_threads()));
    return r == 0;
  }
  // Asks one session writer to end (called under mutex_).
  virtual void pide_fin(WriterSesion* escritor) = 0;

  // Accepts the pending connection and closes it at once: a client that
  // cannot be served is never left with a half-built session.
  void rechaza(const char* motivo) {
    ACE_SOCK_Stream descartado;
    ACE_INET_Addr remoto;
    if (this->acceptor().accept(descartado, &remoto) == 0) {
      char texto[64] = {};
      remoto.get_host_addr(texto, sizeof texto);
      if (QOR::qorLog* lg = bitacora())
        lg->log(0, "%s::make_svc_handler()=>cliente %s:%d rechazado: %s\n", clase_, texto, remoto.get_port_number(),
                motivo);
      descartado.close();
    }
  }

  char clase_[32] = {};
  unsigned rol_;
  int indice_;
  short es_mcas_;
  ACE_Reactor* reactor_;
  ACE_INET_Addr direccion_;
  bool puerto_valido_ = false;  // set by iniciar()
  std::atomic<int> conexiones_{0};
  std::atomic<bool> cerrado_{true};
  std::mutex mutex_;                   // conexiones_ changes, vivos_, writer_conexion_
  std::condition_variable vivos_cv_;
  std::vector<WriterSesion*> vivos_;  // session writers not yet deleted
  WriterSesion* writer_conexion_ = nullptr;
  std::mutex escucha_mtx_;             // open/close of the listener
  // The threads of this acceptor's sessions (session writers and handlers).
  // Declared last: it is destroyed after the variants' destructors have waited.
  ACE_Thread_Manager hilos_;
};
