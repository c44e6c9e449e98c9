/*
 * Holds the last error of each thread as a number and a text, which the service operations set on
 * failure and clear on success. The free functions and ServiceControl's accessors read the same
 * two variables, so the error belongs to the thread and not to a controller object: two
 * controllers used in one thread overwrite each other's.
 */
#include "platform/service/error_servicio.h"

#include <cstring>

#include "platform/service/service_control.h"

namespace ZEV {

namespace {
thread_local int t_numero = 0;
thread_local std::string t_texto;
}  // namespace

int fija_error(int numero, const std::string& texto) {
  t_numero = numero;
  t_texto = texto;
  return -1;
}

int fija_error_sistema(int numero_errno, const std::string& contexto) {
  char buf[256];
  // GNU strerror_r returns the text, possibly not in buf.
  const char* txt = strerror_r(numero_errno, buf, sizeof buf);
  // With errno 2 (ENOENT) and the context "stop", the number is 2 and the text "stop: No such file
  // or directory".
  if (contexto.empty()) return fija_error(numero_errno, txt);
  return fija_error(numero_errno, contexto + ": " + txt);
}

void limpia_error() {
  // Successful operations come through here so that an earlier failure is not read as theirs.
  t_numero = 0;
  t_texto.clear();
}

const char* texto_error_sc(int numero) {
  // The results are string literals, so callers may keep the pointer; a number outside the list
  // gets the default text, not null.
  switch (numero) {
    case ERR_SC_TIMEOUT:
      return "The service did not respond to the start or control request in a timely fashion.";
    case ERR_SC_EN_EJECUCION:
      return "An instance of the service is already running.";
    case ERR_SC_DESHABILITADO:
      return "The service cannot be started, either because it is disabled or because it has "
             "no enabled devices associated with it.";
    case ERR_SC_NO_EXISTE:
      return "The specified service does not exist as an installed service.";
    case ERR_SC_NO_ACTIVO:
      return "The service has not been started.";
    case ERR_SC_DISPATCHER:
      return "The service process could not connect to the service controller.";
    case ERR_SC_TERMINO:
      return "The process terminated unexpectedly.";
    case ERR_SC_DEPENDENCIA:
      return "The dependency service or group failed to start.";
    case ERR_SC_MARCADO_BORRAR:
      return "The specified service has been marked for deletion.";
    case ERR_SC_YA_EXISTE:
      return "The specified service already exists.";
    case ERR_SC_SIN_CONTROLADOR:
      return "The dependency service does not exist or has been marked for deletion.";
    default:
      return "Unknown service error.";
  }
}

int ultimo_error_servicio() { return t_numero; }
std::string texto_error_servicio() { return t_texto; }

int ServiceControl::ultimo_error() const { return t_numero; }
std::string ServiceControl::texto_error() const { return t_texto; }

}  // namespace ZEV
