// Client_Accept - the local acceptor of an ordinary connection: listens on
// IPSOURCE_1 : PORTSOURCE_n when the connection's listener watcher
// opens it, and for each local client builds the client's session:
// a session WriterHost and the LocalWriter that owns the client's socket
// (which starts the LocalReader). One client at a time: a client accepted
// while a session is still counted is refused (accepted and closed at once,
// logged). See agent/sesion/sesion.h for how a session's tasks meet.
#pragma once

#include "agent/local/local_writer.h"
#include "agent/sesion/client_accept_base.h"

class WriterSesion;
class VigiaEscucha;

class Client_Accept : public ClientAcceptBase<LocalWriter> {
 public:
  // `principal` is the connection's listener watcher: a session writer
  // starts at the host address it last reached.
  Client_Accept(const AjustesConexion& ajustes, ACE_Reactor* reactor, short es_mcas, VigiaEscucha* principal);
  // Ends the sessions still running and waits for them.
  ~Client_Accept() override;

  // A client's session has ended (called on its writer's thread).
  void desconectar() override;

 protected:
  int make_svc_handler(LocalWriter*& sh) override;
  void prepara_writer(WriterSesion* escritor) override;
  void prepara_handler(LocalWriter* sh) override;

 private:
  VigiaEscucha* principal_;
};
