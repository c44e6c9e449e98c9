#include "agent/sesion/client_accept_fix.h"

#include "agent/host/writer_host_fix.h"

Client_AcceptFix::Client_AcceptFix(int indice, unsigned rol, ACE_Reactor* reactor, short es_mcas)
    : ClientAcceptBase<LocalWriterFix>("Client_AcceptFix", indice, rol, reactor, es_mcas) {}

Client_AcceptFix::~Client_AcceptFix() {
  close();
  termina_sesiones(std::chrono::steady_clock::time_point::max());
}

// A qualified call: the writer may already be inside its destructor (waiting
// for this acceptor's lock), where only its own members are still valid.
void Client_AcceptFix::pide_fin(WriterSesion* escritor) { escritor->WriterSesion::desvincula_local(); }

int Client_AcceptFix::make_svc_handler(LocalWriterFix*& sh) {
  if (QOR::qorLog* lg = bitacora()) lg->log(10, "Client_AcceptFix::make_svc_handler()=>instanciando WriterHost\n");
  static const TextosSesion textos = {
      "Client_AcceptFix::make_svc_handler() badalloc Error new WriterHostFix %s\n",
      "Client_AcceptFix::make_svc_handler() badalloc Error new LocalWriterFix %s\n",
      "CLient_AcceptorFix::nueva conexion()=> incrementa CA %d \n",
  };
  return crea_sesion<WriterHostFix>(sh, textos, false);
}

void Client_AcceptFix::desconectar() {
  std::lock_guard<std::mutex> g(mutex_);
  if (QOR::qorLog* lg = bitacora()) lg->log(0, "CLient_Acceptor::desconectar()=> descuenta CA %d \n", conexiones_.load());
  if (conexiones_.load() > 0) --conexiones_;
}
