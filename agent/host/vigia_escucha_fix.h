// VigiaEscuchaFix - the listener watcher of a fixed-record (FIX) connection.
// The same rounds as VigiaEscucha with RASGOS_WRITER_FIX, and:
//  - the daily window: outside it the watcher closes the listener, marks the
//    agent out of its window and sleeps in 30-second steps until the window
//    opens (a stop ends the sleep, and the watcher, at once), then checks the
//    host again; the process never ends for the window;
//  - the listener watch: every 60 seconds; a listener without clients (or a
//    stop) is closed, and reopened after a new connectivity check.
#pragma once

#include "agent/host/vigia_escucha.h"

class VigiaEscuchaFix : public VigiaEscucha {
 public:
  // Seconds between two looks at the listener.
  static constexpr int VIGILANCIA_S = 60;
  // Steps of the sleep outside the daily window.
  static constexpr int PASO_SUENO_S = 30;

  VigiaEscuchaFix(const AjustesConexion& ajustes, QOR::Com_TCP* com = nullptr);
  ~VigiaEscuchaFix() override;

 protected:
  void prepara_inicio() override {}
  void revisa_ventana() override;
  void vigila() override;
};
