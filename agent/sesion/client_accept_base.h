// ClientAcceptBase<HANDLER> - the listening half shared by the local
// acceptors: the address (IPSOURCE_1 and the connection's PORTSOURCE_n), the
// open/close rounds driven by the connection's listener watcher, the count
// of open local connections, and the sessions it handed clients to: the
// Sesion objects until they are gone, and their threads (the session
// writer's and the handler's, both detached, run under the acceptor's own
// thread manager), so that the main task's stop and the acceptor's
// destructor can end them all and wait until they are gone. HANDLER is the
// local connection handler of the connection's sessions (LocalWriter for
// ordinary connections, LocalWriterFix for fixed-record ones).
//
// The acceptor only accepts: each client goes to a new Sesion
// (agent/sesion/sesion.h, where the session's threads, queues and lifetime
// are described), built and started by abre_sesion; the framework accepts
// the client into the session's handler and activates it. The variants add
// make_svc_handler (whether a client is served, and which writer),
// desconectar (what the end of a client's session does) and their hooks.
//
// Listening: open() takes clients; suspende() (a session writer once its host
// link is up, the listener watcher between sessions) stops taking them but
// goes on listening, so a client that connects meanwhile waits in the
// socket's backlog instead of being refused; close() stops listening.
//
// Threads: the framework callbacks run on the reactor's thread;
// open/close/suspende on host writers' threads (the reactor's token
// serialises the listener's registration); desconectar and sesion_liberada on
// the session's threads; getconectados anywhere.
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

#include "agent/config/ajustes_conexion.h"
#include "agent/config/bitacora.h"
#include "agent/config/puerto.h"
#include "agent/config/st_wrk.h"
#include "agent/hilos/aviso.h"
#include "agent/hilos/escucha_local.h"
#include "agent/hilos/interfaces.h"
#include "agent/observa/sesiones.h"
#include "agent/proto/rol.h"
#include "agent/sesion/sesion.h"
#include "libqor/log/qor_log.h"
#include "libqor/util/utilidades.h"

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
    lg->log(10, "%s::iniciar()\n", clase_);
    lg->log(15, "%s::iniciar()=>rol_=%c indice_=%d\n", clase_, letra_rol(ROL_GATEWAY), ajustes_.conexion);
    char clave_puerto[32];
    std::snprintf(clave_puerto, sizeof clave_puerto, "PORTSOURCE_%d", ajustes_.conexion);
    lg->log(15, "%s::iniciar()=>buscando=%s\n", clase_, clave_puerto);
    const std::string& puerto = ajustes_.puerto_local;
    const std::string& host = ajustes_.ip_local;
    // A port that is not 1..65535 is refused: the listener is never opened
    // (open() fails with its line) rather than opened on some other port.
    const int numero = puerto_de_texto(puerto);
    puerto_valido_ = numero > 0;
    if (!puerto_valido_)
      lg->log(0, "%s::iniciar()=>ERROR puerto invalido %s=[%s]\n", clase_, clave_puerto, puerto.c_str());
    direccion_.set(static_cast<u_short>(puerto_valido_ ? numero : 0), host.c_str());
    lg->log(10, "%s::iniciar()=>DIR=[%s:%d]\n", clase_, texto_direccion().c_str(), direccion_.get_port_number());
    this->reactor(reactor_);
    lg->log(10, "%s::iniciar()=>FIN OK\n", clase_);
    return 0;
  }

  int open() override {
    QOR::qorLog* lg = bitacora();
    lg->log(15, "%s::open\n", clase_);
    if (st_wrk::instancia()->stop_requested.load()) {
      lg->log(0, "%s::open detener\n", clase_);
      return 0;
    }
    std::lock_guard<std::mutex> g(escucha_mtx_);
    lg->log(15, "%s::open antes while\n", clase_);
    if (suspendido_) {
      // Still listening: clients are taken again, those that came meanwhile
      // first.
      lg->log(15, "%s::open valido handle\n", clase_);
      if (Base::resume() == -1) {
        lg->log(0, "%s::open=>ERROR en ::open %s\n", clase_, errno_texto().c_str());
        return -1;
      }
      suspendido_ = false;
      cerrado_ = false;
      lg->log(15, "%s::open H=%d (%s:%d)\n", clase_, static_cast<int>(this->get_handle()), texto_direccion().c_str(),
              direccion_.get_port_number());
      return 0;
    }
    for (int i = 0; i < 10 && this->get_handle() != ACE_INVALID_HANDLE; ++i) {
      lg->log(1, "%s::open esperando se libere escucha... H=%d (%s:%d)\n", clase_, static_cast<int>(this->get_handle()),
              texto_direccion().c_str(), direccion_.get_port_number());
      ACE_OS::sleep(1);
    }
    lg->log(15, "%s::open valido handle\n", clase_);
    this->reactor(reactor_);
    if (!puerto_valido_) errno = EINVAL;
    if (!puerto_valido_ || Base::open(direccion_, reactor_, 0, 0, 1) == -1) {
      lg->log(0, "%s::open=>ERROR en ::open %s\n", clase_, errno_texto().c_str());
      return -1;
    }
    cerrado_ = false;
    observadas_.escuchando(puerto());
    lg->log(15, "%s::open H=%d (%s:%d)\n", clase_, static_cast<int>(this->get_handle()), texto_direccion().c_str(),
            direccion_.get_port_number());
    return 0;
  }

  int close() override { return deja_de_tomar(false); }
  // The lines are close()'s: for the log this is the listener's close.
  int suspende() override { return deja_de_tomar(true); }

  int getconectados() override { return conexiones_.load(); }
  bool cerrado() override { return cerrado_.load(); }
  bool suspendido() override { return suspendido_.load(); }
  unsigned vaciados() override { return vaciados_.load(); }
  void set_aviso_vaciado(Aviso* aviso) override {
    std::lock_guard<std::mutex> g(mutex_);
    aviso_vaciado_ = aviso;
  }

  void sesion_liberada(const void* sesion) override {
    bitacora()->log(15, "%s::close delete wri H=%d (%s:%d)\n", clase_, static_cast<int>(this->get_handle()),
                    texto_direccion().c_str(), direccion_.get_port_number());
    // The destructor may be waiting for this: nothing touches the acceptor
    // after the lock is released.
    std::lock_guard<std::mutex> g(mutex_);
    auto it = std::find_if(vivos_.begin(), vivos_.end(),
                           [sesion](Sesion* s) { return static_cast<const void*>(s) == sesion; });
    if (it != vivos_.end()) vivos_.erase(it);
    observadas_.cerrada(sesion);
    if (actual_ && static_cast<const void*>(actual_) == sesion) actual_ = nullptr;
    vivos_cv_.notify_all();
  }

  // The listening port.
  int puerto() const { return direccion_.get_port_number(); }

  // Framework callback: the session writer learns the handler's role, then
  // the handler opens (its open() starts the local reader and its thread).
  int activate_svc_handler(HANDLER* sh) override {
    bitacora()->log(15, "%s::activate_svc_handler H=%d ROL=%c(%s:%d)\n", clase_, static_cast<int>(sh->get_handle()),
                    letra_rol(ROL_GATEWAY), texto_direccion().c_str(), puerto());
    prepara_handler(sh);
    if (interface_conexion* c = sh->conexion()) c->informar_conectado(ROL_GATEWAY);
    return Base::activate_svc_handler(sh);
  }

 protected:
  // Texts of abre_sesion: memory exhaustion for the writer and for the
  // handler (%s: the error), and the new count of connections (%d).
  struct TextosSesion {
    Sesion::Textos sesion;
    const char* cuenta;
  };

  // Hands the pending client to a new session with a session writer of
  // class WRITER: builds it, lets prepara_writer see the writer, registers
  // the session (`es_actual`: as the one desconectar closes), starts the
  // writer and counts the connection. 0 with `sh` set to the session's
  // handler (the framework accepts the client into it and activates it), or
  // -1 with the client refused (accepted and closed at once).
  template <class WRITER>
  int abre_sesion(HANDLER*& sh, const TextosSesion& t, bool es_actual) {
    QOR::qorLog* lg = bitacora();
    Sesion* s = Sesion::crea<WRITER, HANDLER>(ajustes_, es_mcas_, this, &hilos_, t.sesion);
    if (!s) {
      rechaza("sin memoria");
      return -1;
    }
    prepara_writer(s->writer());
    {
      std::lock_guard<std::mutex> g(mutex_);
      vivos_.push_back(s);
      if (es_actual) actual_ = s;
    }
    HANDLER* lw = static_cast<HANDLER*>(s->handler());
    // On failure the session has let go of everything and left vivos_.
    if (s->inicia() == -1) {
      rechaza("no se pudo iniciar el writer del host");
      return -1;
    }
    if (es_actual) lg->log(15, "%s::addr y localaddr %d,%d \n", clase_, puerto(), lw->id());
    int n;
    {
      std::lock_guard<std::mutex> g(mutex_);
      n = ++conexiones_;
    }
    lg->log(0, t.cuenta, n);
    observadas_.abierta(s, puerto());
    sh = lw;
    return 0;
  }
  // One local connection has ended (under mutex_): the count drops, unless
  // already 0; when it comes down to 0 the listener watcher is woken.
  void descuenta() {
    if (conexiones_.load() <= 0) return;
    if (--conexiones_ > 0) return;
    ++vaciados_;
    if (aviso_vaciado_) aviso_vaciado_->avisa();
  }
  // A new session writer, before the session starts.
  virtual void prepara_writer(WriterSesion*) {}
  // A handler about to be activated.
  virtual void prepara_handler(HANDLER*) {}

  // `clase` names the acceptor in the log; `es_mcas`: the connection's ROL is
  // "MCAS" (the session writers' dumps show EBCDIC). Local clients always
  // take the gateway role.
  ClientAcceptBase(const char* clase, const AjustesConexion& ajustes, ACE_Reactor* reactor, short es_mcas)
      : ajustes_(ajustes), es_mcas_(es_mcas), reactor_(reactor), observadas_(ajustes.conexion) {
    std::snprintf(clase_, sizeof clase_, "%s", clase);
  }

  // close() (stops listening) or, with `suspender`, suspende() (goes on
  // listening, takes no clients).
  int deja_de_tomar(bool suspender) {
    QOR::qorLog* lg = bitacora();
    std::lock_guard<std::mutex> g(escucha_mtx_);
    const int h = static_cast<int>(this->get_handle());
    lg->log(15, "%s::close H=%d (%s:%d)\n", clase_, h, texto_direccion().c_str(), direccion_.get_port_number());
    cerrado_ = true;
    if (!suspender) suspendido_ = false;
    if (this->get_handle() == ACE_INVALID_HANDLE) {
      lg->log(15, "%s::close handle invalido H=%d (%s:%d)\n", clase_, h, texto_direccion().c_str(),
              direccion_.get_port_number());
      return 0;
    }
    const bool fallo = suspender ? !suspendido_ && Base::suspend() == -1 : Base::close() == -1;
    if (fallo) {
      lg->log(0, "%s::close()=> ERROR %s\n", clase_, errno_texto().c_str());
      return -1;
    }
    if (suspender) suspendido_ = true;
    lg->log(15, "%s::close return 0 H=%d (%s:%d)\n", clase_, h, texto_direccion().c_str(), direccion_.get_port_number());
    return 0;
  }

  std::string texto_direccion() const {
    char texto[64] = {};
    direccion_.get_host_addr(texto, sizeof texto);
    return texto;
  }

  // Ends every session still alive and waits, until `limite`, until the
  // sessions are gone and their threads have left the thread manager
  // (detached ones too: a thread still finishing after its object's deletion
  // must be gone before the process runs its static destructors). The main
  // task calls it with its bound; the variants' destructors without one
  // (time_point::max()), which then only confirms that nothing is left.
  bool termina_sesiones(std::chrono::steady_clock::time_point limite) override {
    using reloj = std::chrono::steady_clock;
    QOR::qorLog* lg = bitacora();
    {
      std::unique_lock<std::mutex> g(mutex_);
      for (Sesion* s : vivos_) s->pide_fin();
      int segundos = 0;
      while (!vivos_.empty()) {
        const reloj::time_point ahora = reloj::now();
        if (ahora >= limite) {
          lg->log(0, "%s::ERROR %d sesiones no terminaron a tiempo\n", clase_, static_cast<int>(vivos_.size()));
          return false;
        }
        const reloj::time_point tramo = limite - ahora > std::chrono::seconds(1) ? ahora + std::chrono::seconds(1) : limite;
        if (vivos_cv_.wait_until(g, tramo) == std::cv_status::timeout && ++segundos % 10 == 0)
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
    if (r != 0)
      lg->log(0, "%s::ERROR %d hilos de sesion no terminaron a tiempo\n", clase_, static_cast<int>(hilos_.count_threads()));
    return r == 0;
  }

  // Accepts the pending connection and closes it at once: a client that
  // cannot be served is never left with a half-built session.
  void rechaza(const char* motivo) {
    ACE_SOCK_Stream descartado;
    ACE_INET_Addr remoto;
    if (this->acceptor().accept(descartado, &remoto) == 0) {
      char texto[64] = {};
      remoto.get_host_addr(texto, sizeof texto);
      bitacora()->log(0, "%s::make_svc_handler()=>cliente %s:%d rechazado: %s\n", clase_, texto, remoto.get_port_number(),
                      motivo);
      descartado.close();
    }
  }

  char clase_[32] = {};
  const AjustesConexion ajustes_;  // the connection's settings, handed to every session
  short es_mcas_;
  ACE_Reactor* reactor_;
  ACE_INET_Addr direccion_;
  bool puerto_valido_ = false;  // set by iniciar()
  std::atomic<int> conexiones_{0};
  std::atomic<unsigned> vaciados_{0};  // times conexiones_ came down to 0
  std::atomic<bool> cerrado_{true};
  std::atomic<bool> suspendido_{false};  // listening, not taking clients
  std::mutex mutex_;                   // conexiones_ changes, vivos_, actual_, aviso_vaciado_
  Aviso* aviso_vaciado_ = nullptr;
  std::condition_variable vivos_cv_;
  std::vector<Sesion*> vivos_;  // sessions not yet gone
  Sesion* actual_ = nullptr;    // the session desconectar closes (ordinary connections)
  std::mutex escucha_mtx_;             // open/close/suspende of the listener
  SesionesObservadas observadas_;      // the sessions' counts and journal events
  // The threads of this acceptor's sessions (session writers and handlers).
  // Declared last: it is destroyed after the variants' destructors have waited.
  ACE_Thread_Manager hilos_;
};
