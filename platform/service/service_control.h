// ServiceControl - registration and control of services: what controllers
// use (the agent's -i/-r/-s/-k/-t commands, the two windows, the zevsc
// tool): create, delete, change start type, start, stop, query, display name,
// description, failure actions, listing. The running service program's side
// is ProgramaServicio (programa_servicio.h).
//
// Every operation returns 0 on success and -1 on failure, with the calling
// thread's last error set (tipos_servicio.h).
//
// Two implementations: systemd units (systemd/, on machines whose service
// manager is systemd) and the embedded manager (embebido/), which keeps one
// record per service in a registry folder: ZEVSCM_DIR when that environment
// variable is set, else the build-time default. Its `iniciar` starts a
// detached service host that runs the registered command line, records
// state, process id and exit code, forwards stop requests to the service as
// SIGTERM and applies the failure actions.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "platform/service/tipos_servicio.h"

namespace ZEV {

class ServiceControl {
 public:
  virtual ~ServiceControl() = default;

  // Registers a service. linea_comando is the program path (quoted when it
  // holds blanks) possibly followed by arguments; it is never run through a
  // shell. dependencias: names of services started before this one.
  virtual int crear(const std::string& nombre, const std::string& nombre_visible,
                    const std::string& linea_comando, int tipo_inicio, int control_errores,
                    const std::vector<std::string>& dependencias,
                    const std::string& cuenta) = 0;
  // Deletes a service; a running one is marked for deletion and removed when
  // it stops. Deleting a service already marked for deletion succeeds.
  virtual int borrar(const std::string& nombre) = 0;
  virtual int cambiar_inicio(const std::string& nombre, int tipo_inicio) = 0;
  // Starts the service and waits until it reports running (at most
  // timeout_ms; ERR_SC_TIMEOUT after that, the service keeps starting).
  virtual int iniciar(const std::string& nombre, int timeout_ms = 30000) = 0;
  // Sends the stop control and waits until the service has stopped.
  virtual int detener(const std::string& nombre, int timeout_ms = 30000) = 0;
  virtual int consultar(const std::string& nombre, EstadoActual& estado) = 0;
  // Sends the interrogate control to a running service.
  virtual int interrogar(const std::string& nombre) = 0;

  virtual int cambiar_nombre_visible(const std::string& nombre,
                                     const std::string& nombre_visible) = 0;
  virtual int cambiar_descripcion(const std::string& nombre, const std::string& descripcion) = 0;
  virtual int cambiar_acciones_fallo(const std::string& nombre, const AccionesFallo& acciones) = 0;
  virtual int leer(const std::string& nombre, InfoServicio& info) = 0;
  // Services whose name matches patron ("%" any text, "_" one character,
  // case-insensitive, like a LIKE pattern), ordered by name.
  virtual int listar(const std::string& patron, std::vector<InfoServicio>& lista) = 0;

  // ---- errors of the calling thread ----------------------------------------
  int ultimo_error() const;
  std::string texto_error() const;

  // The registry folder this object works on.
  virtual std::string carpeta() const = 0;
};

// The implementation for this machine. With `carpeta`, the embedded one on
// that registry folder; without it, the one of gestor_del_sistema().
std::unique_ptr<ServiceControl> crea_service_control(const std::string& carpeta = std::string());
// The systemd implementation: units in `carpeta_unidades` (empty:
// ZEVSCM_SYSTEMD_DIR, else /etc/systemd/system), driven by `systemctl`
// (empty: ZEVSCM_SYSTEMCTL, a test hook, else /usr/bin/systemctl).
std::unique_ptr<ServiceControl> crea_service_control_systemd(const std::string& carpeta_unidades = std::string(),
                                                             const std::string& systemctl = std::string());

}  // namespace ZEV
