// HostServicio - the service host: a detached process (zevsc __host NAME)
// started by ServiceControl::iniciar that runs one service's command line,
// records its process id, state and exit code in the registry, forwards stop
// (SIGUSR1) and shut-down (SIGTERM) requests to it as SIGTERM, and applies the
// failure actions when the service ends without having been asked to stop.
// Single-threaded: signals arrive through a signalfd and everything happens
// in one poll loop.
#pragma once

#include <chrono>
#include <functional>
#include <string>

#include "platform/service/protocolo_host.h"
#include "platform/service/registro_servicios.h"

namespace ZEV {

class HostServicio {
 public:
  HostServicio(const std::string& carpeta, const std::string& nombre);
  ~HostServicio();
  HostServicio(const HostServicio&) = delete;
  HostServicio& operator=(const HostServicio&) = delete;

  // Runs until the service has stopped for good; returns the process exit
  // status of the host (0, or 1 when it could not run the service at all).
  int ejecutar();

 private:
  using Reloj = std::chrono::steady_clock;

  int lanza_servicio();
  void lee_socket();
  void atiende_linea(const std::string& linea);
  void atiende_senal(int senal);
  void termino_hijo(int status);
  void pide_detener(int control);
  void cierra_socket();
  // Read-modify-write of the service record under the registry lock.
  int actualiza(const std::function<void(RegistroServicio&)>& cambio);

  RegistroServicios reg_;
  std::string nombre_;
  int sfd_ = -1;    // signalfd
  int sock_ = -1;   // host end of the service's socket
  int hijo_ = 0;    // service process, 0 when none
  bool pedido_stop_ = false;
  bool fin_ = false;
  bool reinicio_pendiente_ = false;
  Reloj::time_point reinicio_en_;
  LineasProtocolo<512> entrada_;  // lines from the socket
};

}  // namespace ZEV
