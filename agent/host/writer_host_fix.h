// WriterHostFix - the session writer of fixed-record (FIX) connections. What
// every session writer does lives in WriterSesion; the differences from the
// record writer are its RasgosWriter (RASGOS_WRITER_FIX: the units go
// untouched, with no presentation and no heartbeat; several clients share
// one listener; the end of the daily window never ends the process) and the
// hooks below:
//  - the daily window: only traced; the session goes on;
//  - the ReaderHostFix it starts on the session's socket;
//  - two lines printed on standard output before each send.
#pragma once

#include "agent/host/writer_sesion.h"

class WriterHostFix : public WriterSesion {
 public:
  // `ajustes` are the connection's settings; `com` is the writer's own
  // message layer object (owned; one is made when null); `sesion` the session
  // the writer belongs to and `acceptor` the acceptor that made it.
  WriterHostFix(const AjustesConexion& ajustes, short es_mcas, QOR::Com_TCP* com, VinculoSesion& sesion,
                EscuchaLocal* acceptor);
  ~WriterHostFix() override;

 protected:
  ReaderHostBase* crea_reader() override;
  void revisa_ventana() override;
  void antes_de_enviar() override;
};
