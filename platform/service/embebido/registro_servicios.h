// RegistroServicios - the registry folder of the embedded service manager:
// one record file per service ("<name in lower case>.svc"), each replaced
// atomically (temporary file + rename), read-modify-write serialised by an
// exclusive lock on the folder's ".lock" file.
//
// Service names are case-insensitive; the registration's own rules are
// ConfiguracionServicio's.
#pragma once

#include <string>
#include <vector>

#include "platform/service/bloqueo_exclusivo.h"
#include "platform/service/configuracion_servicio.h"

namespace ZEV {

// Everything the registry keeps about one service: its registration and the
// embedded manager's own state of it.
struct RegistroServicio : ConfiguracionServicio {
  bool borrar = false;  // marked for deletion: removed when its host ends
  // run state, written by the service host
  int estado = SERVICIO_DETENIDO;
  int pid = 0;
  int codigo_salida = 0;
  int error_inicio = 0;  // errno of a failed program start, 0 otherwise
  int host_pid = 0;
  unsigned long long host_inicio = 0;
  int fallos = 0;               // failures since the last reset
  long long ultimo_fallo = 0;   // time of the last failure, ms since the epoch

  // True when the recorded service host is alive.
  bool host_activo() const;
  // The state as callers see it: stopped with pid 0 when no host is alive.
  EstadoActual actual() const;
};

class RegistroServicios {
 public:
  // carpeta empty: ZEVSCM_DIR, else the build-time default.
  explicit RegistroServicios(const std::string& carpeta = std::string());

  static std::string carpeta_por_defecto();
  const std::string& carpeta() const { return carpeta_; }
  // Creates the folder when missing. 0/-1.
  int prepara();

  // -1 with ERR_SC_NO_EXISTE when there is no record.
  int leer(const std::string& nombre, RegistroServicio& r) const;
  int escribir(const RegistroServicio& r) const;
  int eliminar(const std::string& nombre) const;
  // Names of every record of the folder.
  int nombres(std::vector<std::string>& lista) const;

  std::string ruta(const std::string& nombre) const;
  // File that receives the service program's standard output and error.
  std::string ruta_salida(const std::string& nombre) const;

  // Exclusive lock on the folder (its ".lock" file) for a read-modify-write.
  class Bloqueo : public BloqueoExclusivo {
   public:
    explicit Bloqueo(const RegistroServicios& reg);
  };

  // Record text <-> record (exposed for tests).
  static std::string serializa(const RegistroServicio& r);
  static bool deserializa(const std::string& texto, RegistroServicio& r);

 private:
  std::string carpeta_;
};

}  // namespace ZEV
