// ProgramaServicio - the running service program's side of the service
// manager: the dispatcher that runs the service entry, the control handler
// and the status reports. One per process (like the system's service
// dispatcher); controllers use ServiceControl instead.
#pragma once

#include <functional>
#include <string>

#include "platform/service/tipos_servicio.h"

namespace ZEV {

// The service's control handler: receives CONTROL_STOP, CONTROL_INTERROGATE
// or CONTROL_SHUTDOWN on the dispatcher's watcher thread.
using ManejadorControl = std::function<void(int control)>;
// The service entry: run by the dispatcher on a thread of its own, with the
// service name as argv[0].
using EntradaServicio = std::function<void(int argc, char** argv)>;
// The running service's one-line status text for the operator.
using FuenteEstado = std::function<std::string()>;

class ProgramaServicio {
 public:
  // Connects to the service manager and runs `entrada` on a thread of its
  // own; blocks until the entry has returned. Fails with ERR_SC_DISPATCHER
  // when the program was not started by the service manager (e.g. from a
  // console).
  virtual int ejecutar_dispatcher(const std::string& nombre_entrada, const EntradaServicio& entrada) = 0;
  // Registers the control handler of the running service (call from the entry).
  virtual int registrar_handler(const std::string& nombre, ManejadorControl manejador) = 0;
  // Reports the service's state (EstadoServicio) and, with stopped, its exit code.
  virtual int informar_estado(int estado, int codigo_salida = 0) = 0;
  // Where the running service's status text comes from: the dispatcher asks
  // it about once a second (on its own thread) and shows the text when it
  // changed. The embedded manager has nowhere to show it.
  virtual void fija_fuente_estado(FuenteEstado fuente) {}

 protected:
  ProgramaServicio() = default;
  virtual ~ProgramaServicio() = default;
};

// The dispatcher of this process under `gestor`.
ProgramaServicio& programa_servicio(GestorServicios gestor = gestor_del_sistema());

}  // namespace ZEV
