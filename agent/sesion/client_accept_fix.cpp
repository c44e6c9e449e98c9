/*
 * Builds a session for each local client of a fixed-record connection through the base class, and
 * lowers the connection count when a session's writer reports its end.
 */
#include "agent/sesion/client_accept_fix.h"

#include "agent/host/writer_host_fix.h"

Client_AcceptFix::Client_AcceptFix(const AjustesConexion& ajustes, ACE_Reactor* reactor, short es_mcas)
    : ClientAcceptBase<LocalWriterFix>("Client_AcceptFix", ajustes, reactor, es_mcas) {}

Client_AcceptFix::~Client_AcceptFix() {
  close();
  // No deadline: session threads still call into this acceptor as they finish, so it must outlive
  // them.
  termina_sesiones(std::chrono::steady_clock::time_point::max());
}

int Client_AcceptFix::make_svc_handler(LocalWriterFix*& sh) {
  bitacora()->log(10, "Client_AcceptFix::make_svc_handler()=>instanciando WriterHost\n");
  static const TextosSesion textos = {
      {"Client_AcceptFix::make_svc_handler() badalloc Error new WriterHostFix %s\n",
       "Client_AcceptFix::make_svc_handler() badalloc Error new LocalWriterFix %s\n"},
      "CLient_AcceptorFix::nueva conexion()=> incrementa CA %d \n",
  };
  return abre_sesion<WriterHostFix>(sh, textos, false);
}

void Client_AcceptFix::desconectar() {
  std::lock_guard<std::mutex> g(mutex_);
  // Logged before the decrement: with three clients counted, the trace shows 3.
  bitacora()->log(0, "CLient_Acceptor::desconectar()=> descuenta CA %d \n", conexiones_.load());
  descuenta();
}
