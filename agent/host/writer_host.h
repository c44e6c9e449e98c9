// WriterHost - the session writer of ordinary (record) connections. What
// every session writer does lives in WriterSesion; this class adds what
// belongs to the record protocol:
//  - the agent identifier read from KOR.id when it starts;
//  - the presentation message 0007, sent in place of the session's first
//    data block (the local reader's first message, whose bytes 5-8 are the
//    market-agent code);
//  - the heartbeat after TEST x 15 idle seconds (none when TEST is 0);
//  - the ReaderHost it starts on each session's socket.
#pragma once

#include "agent/host/writer_sesion.h"

class WriterHost : public WriterSesion {
 public:
  // `ajustes` are the connection's settings; `com` is the writer's own
  // message layer object (owned; one is made when null); `sesion` the session
  // the writer belongs to and `acceptor` the acceptor that made it.
  WriterHost(const AjustesConexion& ajustes, short es_mcas, QOR::Com_TCP* com, VinculoSesion& sesion,
             EscuchaLocal* acceptor);
  ~WriterHost() override;

  // Sends the presentation built from the four EBCDIC bytes at `codigo`.
  // 0 sent, -1 failed (the writer has then disconnected).
  int presentarse(const unsigned char* codigo);

  const char* agente_id() const { return agente_id_; }

 protected:
  void prepara_inicio() override;
  void envia_latido() override;
  bool primer_bloque(ACE_Message_Block* mb) override;
  ReaderHostBase* crea_reader() override;

 private:
  char agente_id_[11] = "0000000000";
};
