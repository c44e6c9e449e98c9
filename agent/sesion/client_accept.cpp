/*
 * Serves one local client at a time: the framework's accept calls make_svc_handler, which refuses
 * the client or has abre_sesion build a session, with prepara_writer run before it starts and
 * prepara_handler at activation. When the session ends, desconectar lowers the count that admits
 * the next client, or ends the process if out_of_hours is set.
 */
#include "agent/sesion/client_accept.h"

#include <ace/OS_NS_unistd.h>

#include <new>

#include "agent/host/vigia_escucha.h"
#include "agent/host/writer_host.h"

Client_Accept::Client_Accept(const AjustesConexion& ajustes, ACE_Reactor* reactor, short es_mcas,
                             VigiaEscucha* principal)
    : ClientAcceptBase<LocalWriter>("Client_Accept", ajustes, reactor, es_mcas), principal_(principal) {}

Client_Accept::~Client_Accept() {
  close();
  // No time limit: session threads call desconectar and sesion_liberada on this object, so it must
  // outlive them.
  termina_sesiones(std::chrono::steady_clock::time_point::max());
}

int Client_Accept::make_svc_handler(LocalWriter*& sh) {
  bitacora()->log(10, "Client_Accept::make_svc_handler()=>instanciando WriterHost\n");
  // desconectar lowers the count before the old session is gone, so a new client may enter while
  // that one is still closing.
  if (conexiones_.load() > 0) {
    rechaza("ya hay un cliente en sesion en esta conexion");
    return -1;
  }
  static const TextosSesion textos = {
      {"Client_Accept::make_svc_handler() badalloc Error new WriterHost %s\n",
       "Client_Accept::make_svc_handler() badalloc Error new LocalWriter %s\n"},
      "CLient_Acceptor::nueva conexion()=> incrementa CA %d \n",
  };
  return abre_sesion<WriterHost>(sh, textos, true);
}

void Client_Accept::prepara_writer(WriterSesion* escritor) {
  if (principal_) {
    const int alcanzada = principal_->indice_ip_alcanzado();
    if (alcanzada > 0) escritor->set_indice_ip(alcanzada);
  }
  escritor->reactor(reactor_);
}

void Client_Accept::prepara_handler(LocalWriter* sh) { sh->set_puerto_local(puerto()); }

void Client_Accept::desconectar() {
  QOR::qorLog* lg = bitacora();
  {
    std::lock_guard<std::mutex> g(mutex_);
    lg->log(0, "CLient_Acceptor::desconectar()=> descuenta CA %d \n", conexiones_.load());
    descuenta();
    // The session goes once its handler and writer are done (sesion_liberada).
    if (actual_) actual_->cierra_writer();
  }
  if (st_wrk::instancia()->out_of_hours.load()) {
    lg->log(0, "Client_Acceptor::desconectar...fuera de horario. Se reinicia\n");
    // The process ends at once: the line must reach the file first.
    lg->vacia();
    // Skips all destructors; the parent sees exit status 255.
    ACE_OS::_exit(-1);
  }
}
