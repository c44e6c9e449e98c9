// WriterHostFix - the session writer of fixed-record (FIX) connections. What
// every session writer does lives in WriterSesion; the differences from the
// record writer are its RasgosWriter (RASGOS_WRITER_FIX: the units go
// untouched, with no presentation and no heartbeat; several clients share
// one listener; the end of the daily window never ends the process) and the
// hooks below:
//  - the daily window: only traced; the session goes on;
//  - the ReaderHostFix it starts on the session's socket;
//  - its local reader may send units to the host itself (SalidaDirecta)
//    while nothing it queued waits here.
#pragma once

#include "agent/host/writer_sesion.h"

class WriterHostFix : public WriterSesion {
 public:
  // `indice_conexion` is the connection number n (PORTTARGET_n); `com` is the
  // writer's own message layer object (owned; one is made when null).
  WriterHostFix(const AjustesConexion& ajustes, short es_mcas, QOR::Com_TCP* com = nullptr);
  ~WriterHostFix() override;

 protected:
  ReaderHostBase* crea_reader() override;
  void revisa_ventana() override;
  void antes_de_enviar() override;
  bool admite_envio_directo() const override { return true; }
};
