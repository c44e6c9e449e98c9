// EstrategiaFix - the session writer of a fixed-record (FIX) connection,
// traced as "WriterHostFix": the units go to the host untouched from the
// first one (no presentation, no heartbeat), several clients share the
// connection's listener, and the daily window is only traced: the session
// goes on and the end of the window never ends the process. Its host reader
// is a ReaderHostFix; two lines are printed on standard output before each
// send.
#pragma once

#include "agent/host/estrategia_writer.h"

class EstrategiaFix final : public EstrategiaWriter {
 public:
  EstrategiaFix();

  Latido latido(const AjustesConexion&) const override { return {0, nullptr, 0}; }
  PresentacionHost* presentacion() override { return nullptr; }
  ReaderHostBase* crea_reader(ACE_SOCK_Stream* stream, const AjustesConexion& ajustes,
                              interface_msg_queue* local_writer, interface_conexion* writer) override;
  void revisa_ventana(VentanaHost& ventana) override;
  void antes_de_enviar(const AjustesConexion& ajustes) override;
};
