// QOR::ControlServicio - the controller of one registered service: registers,
// deletes, changes the start type of, starts and stops the service by its
// name over the platform's ServiceControl. The program that runs as the
// service uses ServicioNT instead.
//
// Every verb returns 0, or -1 with the calling thread's service error set
// (texto_error()). One object is used from one thread.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/service/service_control.h"

namespace QOR {

class ControlServicio {
 public:
  // nombre: the service; descripcion: its display name (empty: the name).
  // espera_ms: how long start_svc()/stop_svc() wait by default. `scm`: the
  // service manager to act on (null: the one of this machine).
  explicit ControlServicio(std::string nombre, std::string descripcion = std::string(), int espera_ms = 5000,
                           std::unique_ptr<ZEV::ServiceControl> scm = nullptr);

  const std::string& nombre() const { return nombre_; }
  const std::string& descripcion() const { return descripcion_; }

  // Registers the service: start type, error control, command line (the
  // program path, quoted), dependencies and account (empty: local system).
  int insert(int start_type, int error_control, const std::string& linea_comando,
             const std::vector<std::string>& dependencias, const std::string& cuenta = std::string());
  // Deletes the service; one already marked for deletion counts as deleted.
  int remove();
  // Changes only the start type.
  int startup(int start_type);
  // Starts the service and waits until it runs (timeout_ms < 0: the default).
  int start_svc(int timeout_ms = -1);
  // Sends the stop control and waits until it has stopped.
  int stop_svc(int timeout_ms = -1);
  // Text of the system error behind the last failed service operation of
  // the calling thread.
  static std::string texto_error();

 private:
  int espera(int timeout_ms) const { return timeout_ms < 0 ? espera_ms_ : timeout_ms; }

  std::string nombre_;
  std::string descripcion_;
  int espera_ms_;
  std::unique_ptr<ZEV::ServiceControl> scm_;
};

}  // namespace QOR
