// EstrategiaRegistro - the session writer of an ordinary (record)
// connection, traced as "WriterHost": it presents itself with the message
// 0007 in place of the session's first data block, sends a heartbeat after
// TEST x 15 idle seconds (none when TEST is 0), serves one client at a time
// (the listener is suspended while the session is up), and marks the agent
// out of its daily window, which ends the process on the next disconnect.
// Its host reader is a ReaderHost.
#pragma once

#include "agent/host/estrategia_writer.h"
#include "agent/host/presentacion_host.h"

class EstrategiaRegistro final : public EstrategiaWriter {
 public:
  EstrategiaRegistro();

  Latido latido(const AjustesConexion& ajustes) const override;
  PresentacionHost* presentacion() override { return &presentacion_; }
  ReaderHostBase* crea_reader(ACE_SOCK_Stream* stream, const AjustesConexion& ajustes,
                              interface_msg_queue* local_writer, interface_conexion* writer) override;
  void revisa_ventana(VentanaHost& ventana) override;
  void antes_de_enviar(const AjustesConexion&) override {}

 private:
  PresentacionHost presentacion_;
};
