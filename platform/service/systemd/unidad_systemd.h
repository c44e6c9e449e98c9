// UnidadSystemd - a service registration written as a systemd unit and read
// back from it.
//
// The unit carries what systemd needs (description, command, working folder,
// restart policy, dependencies, sandbox) and, in its section [X-Zevscm]
// (ignored by systemd), the registration itself: display name, registered
// command line, description, start type, error control, dependencies,
// account and failure actions, so that a later change rewrites the unit from
// the same data. Run state and the effective start type are never read from
// the file: systemd answers them.
#pragma once

#include <string>

#include "platform/service/configuracion_servicio.h"

namespace ZEV {

class UnidadSystemd {
 public:
  // A name systemd accepts for "<name>.service" and that this layer uses:
  // letters, digits, '_', '-', '.', ':'; at most 200 characters; not
  // starting with '.' or '-'.
  static bool nombre_valido(const std::string& nombre);

  // The unit text of `r`; empty (with the thread's last error set to EINVAL)
  // when the registration cannot be written as a unit (program path not
  // absolute, instance folder "/", a value systemd cannot hold, the account
  // root).
  static std::string texto(const ConfiguracionServicio& r);
  // Reads the registration back from a unit written by texto(); false when
  // the text is not such a unit (a unit of somebody else).
  static bool lee(const std::string& texto, ConfiguracionServicio& r);

  // The account the unit runs the agent as: the registration's own, or the
  // service account (InstanciaSegura::cuenta_por_defecto) when it names none
  // or the local system.
  static std::string cuenta(const ConfiguracionServicio& r);

  // One ExecStart= argument quoted by systemd's rules: in double quotes,
  // '\' and '"' escaped with '\', '%' doubled (specifiers) and, with
  // `variables`, '$' doubled (environment expansion).
  static std::string cita(const std::string& valor, bool variables = true);

  // Restart mapping, shared with the notes of the unit: the start limit
  // burst for `n` restart actions (see the .cpp).
  static int rafaga_inicio(size_t acciones);
};

}  // namespace ZEV
