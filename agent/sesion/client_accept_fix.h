// Client_AcceptFix - the local acceptor of a fixed-record (FIX) connection:
// listens on IPSOURCE_1 : PORTSOURCE_n when the connection's listener watcher
// VigiaEscuchaFix opens it, and for each local client builds the client's
// session: a session WriterHostFix and the LocalWriterFix that owns the
// client's socket (which starts the LocalReaderFix). Several clients may be
// in session at once: the session writers never close the listener; the
// listener watcher closes it once no client is left (60-second watch)
// and reopens it after a new connectivity check.
//
// The session's tasks meet as in an ordinary connection (sesion.h),
// with the fixed-record classes:
//
//   client --> LocalReaderFix --[queue of WriterHostFix]--> WriterHostFix --> host
//   client <-- LocalWriterFix <--[queue of LocalWriterFix]-- ReaderHostFix <-- host
#pragma once

#include "agent/local/local_writer_fix.h"
#include "agent/sesion/client_accept_base.h"

class Client_AcceptFix : public ClientAcceptBase<LocalWriterFix> {
 public:
  Client_AcceptFix(const AjustesConexion& ajustes, ACE_Reactor* reactor, short es_mcas);
  // Ends the sessions still running and waits for them.
  ~Client_AcceptFix() override;

  // A client's session has ended (called on its writer's thread): one
  // connection less.
  void desconectar() override;

 protected:
  int make_svc_handler(LocalWriterFix*& sh) override;
};
