// WriterHostFix - the host writer of fixed-record (FIX) connections.
// Everything common to host writers lives in WriterHostBase; the differences
// from the record writer are its Rasgos_Writer (RASGOS_WRITER_FIX: the units
// go untouched, with no presentation and no heartbeat; several clients share
// one listener; the end of the daily window never ends the process) and the
// hooks below:
//  - the daily window: a listener-owning writer outside it closes the
//    listener, marks the agent out of its window and sleeps in 30-second
//    steps until the window opens (a stop ends the sleep, and the writer, at
//    once), then checks the host again; a client-mode writer goes on;
//  - the listener watch: every 60 seconds; a listener without clients (or a
//    stop) is closed, and reopened after a new connectivity check;
//  - the ReaderHostFix it starts on each session's socket.
#pragma once

#include "agent/host/writer_host_base.h"

class WriterHostFix : public WriterHostBase {
 public:
  // Seconds between two looks at the listener.
  static constexpr int VIGILANCIA_S = 60;
  // Steps of the sleep outside the daily window.
  static constexpr int PASO_SUENO_S = 30;

  // `indice_conexion` is the connection number n (PORTTARGET_n); `com` is the
  // writer's own message layer object (owned; one is made when null).
  WriterHostFix(int indice_conexion, short es_mcas, QOR::Com_TCP* com = nullptr);
  ~WriterHostFix() override;

  // Seconds from `ahora` (outside the window) until the window opens at
  // `desde` (seconds since midnight): today when it is still to come, else
  // tomorrow.
  static int segundos_hasta_ventana(int ahora, int desde);

 protected:
  ReaderHostBase* crea_reader() override;
  void revisa_ventana() override;
  void vigila() override;
  void antes_de_enviar() override;
};
