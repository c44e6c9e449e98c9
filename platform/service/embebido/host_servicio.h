// HostServicio - the service host: a detached process (zevsc __host NAME)
// started by ServiceControlEmbebido::iniciar that runs one service's command line
// under the service's account with a clean environment,
// records its process id, state and exit code in the registry, forwards stop
// (SIGUSR1) and shut-down (SIGTERM) requests to it as SIGTERM, and applies the
// failure actions when the service ends without having been asked to stop.
// Single-threaded: signals arrive through a signalfd and everything happens
// in one poll loop.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "platform/service/embebido/protocolo_host.h"
#include "platform/service/embebido/registro_servicios.h"

namespace ZEV {

// The account a service runs as, looked up before fork so that the child
// only makes system calls.
class CuentaServicio {
 public:
  // `cuenta`: a user name; empty or "LocalSystem": the host's own. 0, or the
  // errno that keeps the service from starting (ENOENT: no such user,
  // EPERM: another user and the host is not root).
  int resuelve(const std::string& cuenta);
  // In the child, before exec: supplementary groups, group, user. 0 or errno.
  int adopta() const;
  // The account's name and home ("" when it is the host's own).
  const std::string& nombre() const { return nombre_; }
  const std::string& home() const { return home_; }

 private:
  bool cambia_ = false;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
  std::vector<gid_t> grupos_;
  std::string nombre_, home_;
};

// The environment a service starts with: PATH, the caller's LANG, LC_ALL and
// TZ, and HOME, USER and LOGNAME of its account; nothing else (LD_PRELOAD and
// the like never reach a service).
std::vector<std::string> entorno_servicio(const CuentaServicio& cuenta);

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
