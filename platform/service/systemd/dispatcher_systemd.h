// DispatcherSystemd - the service program's side when systemd runs it
// (Type=notify): status reports become sd_notify() messages (READY=1 when
// running, STOPPING=1 when stopping), systemd's SIGTERM is the stop control,
// and once a second the watcher asks the status source for the service's
// one-line text and sends STATUS= when it changed. The threads are
// NucleoDispatcher's.
#pragma once

#include <string>

#include "platform/service/nucleo_dispatcher.h"

namespace ZEV {

class DispatcherSystemd : public NucleoDispatcher {
 public:
  static DispatcherSystemd& instancia();

  int informar_estado(int estado, int codigo_salida) override;
  void fija_fuente_estado(FuenteEstado fuente) override;

 private:
  DispatcherSystemd() = default;
  // ERR_SC_DISPATCHER when systemd did not start the program (no NOTIFY_SOCKET).
  int conecta(std::string& nombre) override;
  void desconecta() override { fuente_ = nullptr; }
  int periodo_ms() const override { return 1000; }
  void periodico() override;

  FuenteEstado fuente_;       // under mutex_
  std::string ultimo_texto_;  // watcher thread only
};

}  // namespace ZEV
