// RegistroServicios - the registry folder of the embedded service manager:
// one record file per service ("<name in lower case>.svc"), each replaced
// atomically (temporary file + rename), read-modify-write serialised by an
// exclusive lock on the folder's ".lock" file.
//
// Service names are case-insensitive and validated before they become file
// names, so nothing typed into a name reaches outside the folder. Display
// names, descriptions and command lines are stored as data only.
#pragma once

#include <string>
#include <vector>

#include "platform/service/service_control.h"

namespace ZEV {

// Everything the registry keeps about one service.
struct RegistroServicio {
  // configuration
  std::string nombre;
  std::string nombre_visible;
  std::string linea_comando;
  std::string descripcion;
  std::string cuenta;
  int tipo_inicio = INICIO_DEMANDA;
  int control_errores = ERRORES_IGNORAR;
  std::vector<std::string> dependencias;
  AccionesFallo acciones;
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

// Exclusive lock (flock) on the file or folder `ruta`, opened with `flags`
// (and `modo` when that creates it), held until destruction. ok() is false,
// with the service error set, when it could not be opened or locked.
class BloqueoExclusivo {
 public:
  BloqueoExclusivo(const std::string& ruta, int flags, int modo = 0);
  ~BloqueoExclusivo();
  BloqueoExclusivo(const BloqueoExclusivo&) = delete;
  BloqueoExclusivo& operator=(const BloqueoExclusivo&) = delete;
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

class RegistroServicios {
 public:
  // Limits of the stored texts.
  static constexpr size_t kMaxVisible = 256;
  static constexpr size_t kMaxDescripcion = 2048;
  static constexpr size_t kMaxComando = 4096;
  static constexpr size_t kMaxDependencias = 16;

  // Checks a new registration's data and fills `r` with it (display name
  // defaulting to the name, account to the local system). 0, or -1 with
  // EINVAL.
  static int nuevo(const std::string& nombre, const std::string& nombre_visible,
                   const std::string& linea_comando, int tipo_inicio, int control_errores,
                   const std::vector<std::string>& dependencias, const std::string& cuenta,
                   RegistroServicio& r);

  // carpeta empty: ZEVSCM_DIR, else the build-time default.
  explicit RegistroServicios(const std::string& carpeta = std::string());

  static std::string carpeta_por_defecto();
  // 0, or -1 with EINVAL "The specified service name is invalid."
  static int valida_nombre(const std::string& nombre);
  // 0, or -1 with EINVAL when the text holds control characters, is not
  // valid UTF-8 or is too long.
  static int valida_texto(const std::string& texto, size_t max);
  static bool utf8_valido(const std::string& texto);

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
