// What the controllers and the running service program share: the service
// states and controls, the manager's error numbers, the status and listing
// entries, the failure actions, which service manager this machine uses, and
// the calling thread's last service error.
//
// Every operation of the service layer returns 0 on success and -1 on
// failure. After a failure, ultimo_error_servicio() and texto_error_servicio()
// give the error number and its text for the calling thread (like the
// system's "last error"; other threads are not affected). Numbers: the
// system's errno where a system call failed (EACCES for access denied,
// ENOENT, ENOSPC, ...), EINVAL for an invalid parameter or name, and the
// service manager numbers below for the service conditions.
#pragma once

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

// The two service managers.
enum class GestorServicios { systemd, embebido };

// The manager of this machine: ZEVSCM_BACKEND=systemd|embebido forces one;
// else ZEVSCM_DIR (the embedded registry named explicitly, as tests do)
// chooses the embedded one; else systemd when it is the running service
// manager (/run/systemd/system exists), the embedded one otherwise.
GestorServicios gestor_del_sistema();

// Last error of the calling thread.
int ultimo_error_servicio();
std::string texto_error_servicio();

}  // namespace ZEV
