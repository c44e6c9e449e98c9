// ServiceControl - registration and control of services, and the service
// program's side of it (control handler, status reports, dispatcher).
//
// Two kinds of callers use it:
//  - controllers (the agent's -i/-r/-s/-k/-t commands, the two windows, the
//    zevsc tool): create, delete, change start type, start, stop, query,
//    display name, description, failure actions, listing;
//  - the service program itself: ejecutar_dispatcher() blocks the main thread
//    and runs the service entry on a thread of its own; the entry registers
//    its control handler and reports its status.
//
// Every operation returns 0 on success and -1 on failure. After a failure,
// ultimo_error() and texto_error() give the error number and its text for the
// calling thread (like the system's "last error"; other threads are not
// affected). Numbers: the system's errno where a system call failed (EACCES
// for access denied, ENOENT, ENOSPC, ...), EINVAL for an invalid parameter or
// name, and the service manager numbers below for the service conditions.
//
// Two implementations: systemd units (ServiceControlSystemd, on machines whose
// service manager is systemd) and the embedded one.
// The embedded implementation keeps one record per
// service in a registry folder: ZEVSCM_DIR when that environment variable is
// set, else the build-time default. `iniciar` starts a detached service host
// that runs the registered command line, records state, process id and exit
// code, forwards stop requests to the service as SIGTERM and applies the
// failure actions.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ZEV {

// Service states, with the numbers the service manager uses.
enum EstadoServicio : int {
  SERVICIO_DETENIDO = 1,    // stopped
  SERVICIO_INICIANDO = 2,   // start pending
  SERVICIO_DETENIENDO = 3,  // stop pending
  SERVICIO_EJECUTANDO = 4,  // running
};

// Control codes delivered to a service's control handler.
enum ControlServicio : int {
  CONTROL_STOP = 1,
  CONTROL_INTERROGATE = 4,
  CONTROL_SHUTDOWN = 5,
};

// Start types: 1 system start (refused for this kind of service), 2 auto
// start, 3 demand start, 4 disabled. Only 2..4 are accepted.
enum TipoInicio : int {
  INICIO_SISTEMA = 1,
  INICIO_AUTOMATICO = 2,
  INICIO_DEMANDA = 3,
  INICIO_DESHABILITADO = 4,
};

// Error control: 0 ignore, 1 normal, 2 severe, 3 critical (stored only).
enum ControlErrores : int {
  ERRORES_IGNORAR = 0,
  ERRORES_NORMAL = 1,
  ERRORES_SEVERO = 2,
  ERRORES_CRITICO = 3,
};

// Error numbers of the service conditions (the service manager's own).
enum ErrorServicio : int {
  ERR_SC_TIMEOUT = 1053,             // no timely response to start/control
  ERR_SC_EN_EJECUCION = 1056,        // an instance is already running
  ERR_SC_DESHABILITADO = 1058,       // start type is disabled
  ERR_SC_NO_EXISTE = 1060,           // no such service
  ERR_SC_NO_ACTIVO = 1062,           // the service has not been started
  ERR_SC_DISPATCHER = 1063,          // not started by the service host
  ERR_SC_TERMINO = 1067,             // the process ended unexpectedly
  ERR_SC_DEPENDENCIA = 1068,         // a dependency failed to start
  ERR_SC_MARCADO_BORRAR = 1072,      // marked for deletion
  ERR_SC_YA_EXISTE = 1073,           // the service already exists
  ERR_SC_SIN_CONTROLADOR = 1075,     // dependency does not exist
};

// Status of one service.
struct EstadoActual {
  int estado = SERVICIO_DETENIDO;  // EstadoServicio
  int pid = 0;                     // service process id; 0 when stopped
  int codigo_salida = 0;           // last exit code (0..255) of the service process
};

// One entry of the listing.
struct InfoServicio {
  std::string nombre;          // service name
  std::string nombre_visible;  // display name
  std::string linea_comando;   // registered command line, unchanged
  std::string descripcion;
  int tipo_inicio = INICIO_DEMANDA;
  EstadoActual actual;
};

// Failure actions: after the n-th unrequested end of the service (n counted
// from the last reset), restart it after retardos_ms[n-1] milliseconds; past
// the end of the list the service stays stopped. The count is reset when the
// service has not failed for periodo_reset_s seconds.
struct AccionesFallo {
  int periodo_reset_s = 0;
  std::vector<int> retardos_ms;
};

// The service's control handler: receives CONTROL_STOP, CONTROL_INTERROGATE
// or CONTROL_SHUTDOWN on the dispatcher's watcher thread.
using ManejadorControl = std::function<void(int control)>;
// The service entry: run by the dispatcher on a thread of its own, with the
// service name as argv[0].
using EntradaServicio = std::function<void(int argc, char** argv)>;
// The running service's one-line status text for the operator.
using FuenteEstado = std::function<std::string()>;

class ServiceControl {
 public:
  virtual ~ServiceControl() = default;

  // ---- controllers ------------------------------------------------------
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

  // ---- the service program ------------------------------------------------
  // Connects to the service host and runs `entrada` on a thread of its own;
  // blocks until the entry has returned. Fails with ERR_SC_DISPATCHER when the
  // program was not started by the service host (e.g. from a console).
  virtual int ejecutar_dispatcher(const std::string& nombre_entrada, EntradaServicio entrada) = 0;
  // Registers the control handler of the running service (call from the entry).
  virtual int registrar_handler(const std::string& nombre, ManejadorControl manejador) = 0;
  // Reports the service's state (EstadoServicio) and, with stopped, its exit code.
  virtual int informar_estado(int estado, int codigo_salida = 0) = 0;
  // Where the running service's status text comes from: the dispatcher asks
  // it about once a second (on its own thread) and shows the text when it
  // changed. The embedded manager has nowhere to show it.
  virtual void fija_fuente_estado(FuenteEstado fuente) {}

  // ---- errors of the calling thread ----------------------------------------
  int ultimo_error() const;
  std::string texto_error() const;

  // The registry folder this object works on.
  virtual std::string carpeta() const = 0;
};

// The implementation for this machine. With `carpeta`, the embedded one on
// that registry folder. Without it: ZEVSCM_BACKEND=systemd|embebido forces
// one; else ZEVSCM_DIR (the embedded registry named explicitly, as tests do)
// chooses the embedded one; else systemd when it is the running service
// manager (/run/systemd/system exists), the embedded one otherwise.
std::unique_ptr<ServiceControl> crea_service_control(const std::string& carpeta = std::string());
// The systemd implementation: units in `carpeta_unidades` (empty:
// ZEVSCM_SYSTEMD_DIR, else /etc/systemd/system), driven by `systemctl`
// (empty: ZEVSCM_SYSTEMCTL, a test hook, else /usr/bin/systemctl).
std::unique_ptr<ServiceControl> crea_service_control_systemd(const std::string& carpeta_unidades = std::string(),
                                                             const std::string& systemctl = std::string());

// Last error of the calling thread (also reachable without an object).
int ultimo_error_servicio();
std::string texto_error_servicio();

}  // namespace ZEV
