// DESIGN - how the tasks of one local client's session meet.
//
// Per configured connection n the main task builds a listener-owning
// WriterHost and this acceptor. That writer connects to the host only to
// prove it reachable, opens the listener, disconnects, and then watches the
// listener every 5 s (reopening it after a new connectivity check once the
// client has gone). When a client connects, make_svc_handler() (reactor
// thread) builds the session:
//
//   client --> LocalReader --[queue of WriterHost]--> WriterHost --> host
//   client <-- LocalWriter <--[queue of LocalWriter]-- ReaderHost <-- host
//
// Threads: WriterHost (client mode), LocalWriter, LocalReader and ReaderHost
// each run one thread; every start passes a two-party barrier. The session
// writer connects to the host (starting at the address the listener-owning
// writer last reached), closes the listener (one client at a time), waits
// for the LocalWriter's id, starts the ReaderHost on the same socket, then
// sets its session flag; from then on the LocalReader sends.
//
// Queues and ordering: two queues carry traffic, each filled by one thread
// and emptied by one thread, with priority-0 enqueues, so units keep their
// order end to end. The LocalReader sends the first message before any data;
// the WriterHost turns it into the presentation (0007). Aggregated blocks are
// built in order and split (still in order) when a block would exceed four
// length digits.
//
// Shutdown of a session (only hang-up and reader-error blocks end tasks):
//  - client leaves: LocalReader -> reader error status (if the host link is
//    up) + hang-up -> WriterHost disconnects, stops the ReaderHost, sends a
//    hang-up to the LocalWriter, calls desconectar() here -> the LocalWriter
//    closes the client socket and stops the LocalReader;
//  - host leaves: ReaderHost -> hang-up to the LocalWriter -> LocalWriter
//    closes the client and stops the LocalReader -> hang-up to the WriterHost;
//  - agent stop: this acceptor's destructor asks each live session writer to
//    end (a hang-up on its own queue) and waits until it is deleted.
// Lifetime: the session writer is deleted by whichever lets go last of its
// own thread and the LocalWriter (Vinculo_Sesion); the LocalWriter deletes
// itself when its thread ends, after its LocalReader has stopped and the
// writer's thread (hence the ReaderHost) has ended, so no task ever touches
// a deleted one. The host socket is closed only after the ReaderHost stopped.
#include "agent/local/client_accept.h"

#include <ace/OS_NS_unistd.h>

#include <new>

#include "agent/host/writer_host.h"
#include "agent/local/rol.h"

Client_Accept::Client_Accept(int indice, unsigned rol, ACE_Reactor* reactor, short es_mcas, WriterHostBase* principal)
    : Client_AcceptBase<LocalWriter>("Client_Accept", indice, rol, reactor, es_mcas), principal_(principal) {}

Client_Accept::~Client_Accept() {
  close();
  termina_sesiones();
}

// A qualified call: the writer may already be inside its destructor (waiting
// for this acceptor's lock), where only its own members are still valid.
void Client_Accept::pide_fin(WriterHostBase* w) { w->WriterHostBase::desvincula_local(); }

int Client_Accept::make_svc_handler(LocalWriter*& sh) {
  if (QOR::qorLog* lg = bitacora()) lg->log(10, "Client_Accept::make_svc_handler()=>instanciando WriterHost\n");
  if (conexiones_.load() > 0) {
    rechaza("ya hay un cliente en sesion en esta conexion");
    return -1;
  }
  static const Textos_Sesion textos = {
      "Client_Accept::make_svc_handler() badalloc Error new WriterHost %s\n",
      "Client_Accept::make_svc_handler() badalloc Error new LocalWriter %s\n",
      "CLient_Acceptor::nueva conexion()=> incrementa CA %d \n",
  };
  return crea_sesion<WriterHost>(sh, textos, true);
}

void Client_Accept::prepara_writer(WriterHostBase* w) {
  if (principal_) {
    const int alcanzada = principal_->indice_ip_alcanzado();
    if (alcanzada > 0) w->set_indice_ip(alcanzada);
  }
  w->reactor(reactor_);
}

void Client_Accept::prepara_handler(LocalWriter* sh) { sh->set_puerto_local(puerto()); }

void Client_Accept::desconectar() {
  QOR::qorLog* lg = bitacora();
  WriterHostBase* w = nullptr;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (lg) lg->log(0, "CLient_Acceptor::desconectar()=> descuenta CA %d \n", conexiones_.load());
    w = writer_conexion_;
    if (conexiones_.load() > 0) --conexiones_;
    // The writer is deleted once its handler lets go of it (sesion_liberada).
    if (w) w->close();
  }
  if (st_wrk::instancia()->out_of_hours.load()) {
    if (lg) lg->log(0, "Client_Acceptor::desconectar...fuera de horario. Se reinicia\n");
    ACE_OS::_exit(-1);
  }
}
