// Systemctl - how the systemd controller talks to systemd: systemctl run
// with an argument list, bounded in time, its exit status read (a failure
// sets the service error number and text), and `systemctl show` read back
// into each unit's properties and the service manager's terms.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/service/tipos_servicio.h"

namespace ZEV {

class Systemctl {
 public:
  // Properties of one unit as `systemctl show` prints them.
  using Propiedades = std::map<std::string, std::string>;

  // `programa`: the systemctl program to run.
  explicit Systemctl(const std::string& programa) : programa_(programa) {}

  // Runs systemctl with `args`; 0 on exit status 0, else -1 with the error
  // (exit status 5, unit not loaded: ERR_SC_NO_EXISTE; time-out:
  // ERR_SC_TIMEOUT; other: `error_sc` with systemctl's own words).
  int ejecuta(const std::vector<std::string>& args, int limite_ms, int error_sc) const;
  // The properties of the units of `nombres` (a unit systemd does not know
  // shows LoadState=not-found).
  int muestra(const std::vector<std::string>& nombres, std::vector<Propiedades>& props) const;
  int muestra(const std::string& nombre, Propiedades& p) const;

  // "<name>.service"
  static std::string unidad(const std::string& nombre);
  static std::string propiedad(const Propiedades& p, const char* clave);
  // systemd knows the unit.
  static bool cargada(const Propiedades& p);
  // The unit runs, starts or stops.
  static bool en_marcha(const Propiedades& p);
  // The state systemd reports, in the service manager's terms.
  static EstadoActual estado_de(const Propiedades& p);
  static int tipo_inicio_de(const Propiedades& p);

  // Bound of the calls that only change configuration or ask.
  static constexpr int kLimiteConsulta = 30000;

 private:
  std::string programa_;
};

}  // namespace ZEV
