// DispatcherServicio - the service program's side of the embedded service
// manager: the connection to the service host the program was started by.
// The host says over the socket what the next SIGTERM stands for ("T"
// lines), asks controls ("C" lines) and receives the status reports; a host
// that goes away stops the service. The threads are NucleoDispatcher's.
#pragma once

#include <string>

#include "platform/service/nucleo_dispatcher.h"
#include "platform/service/embebido/protocolo_host.h"

namespace ZEV {

class DispatcherServicio : public NucleoDispatcher {
 public:
  static DispatcherServicio& instancia();

  int informar_estado(int estado, int codigo_salida) override;

 private:
  DispatcherServicio() = default;
  int conecta(std::string& nombre) override;
  void desconecta() override;
  int descriptor() const override { return sock_; }
  void al_leer_descriptor() override;
  int control_sigterm() override;

  int sock_ = -1;                    // connection to the service host (under mutex_)
  int control_term_ = CONTROL_STOP;  // what the next SIGTERM means (watcher thread only)
  LineasProtocolo<256> entrada_;     // lines from the host (watcher thread only)
};

}  // namespace ZEV
