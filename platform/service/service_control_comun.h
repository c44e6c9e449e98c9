// ServiceControlComun - what both service managers' controllers do alike:
// the checks and the changes of a service's start type, display name,
// description and failure actions, and the listing's name pattern. Each
// manager says how one registration is read, changed and stored under its
// lock (modifica).
#pragma once

#include <functional>
#include <string>

#include "platform/service/configuracion_servicio.h"
#include "platform/service/service_control.h"

namespace ZEV {

class ServiceControlComun : public ServiceControl {
 public:
  int cambiar_inicio(const std::string& nombre, int tipo_inicio) override;
  int cambiar_nombre_visible(const std::string& nombre, const std::string& nombre_visible) override;
  int cambiar_descripcion(const std::string& nombre, const std::string& descripcion) override;
  int cambiar_acciones_fallo(const std::string& nombre, const AccionesFallo& acciones) override;

  // LIKE match: '%' any text, '_' one character, case-insensitive.
  static bool coincide(const std::string& patron, const std::string& texto);

 protected:
  using Cambio = std::function<void(ConfiguracionServicio&)>;
  // Applies `cambio` to the registration of `nombre` and stores it; 0 or -1.
  // nuevas_acciones: the failure actions changed, so a manager that counts
  // the service's failures starts the count again.
  virtual int modifica(const std::string& nombre, const Cambio& cambio, bool nuevas_acciones) = 0;
};

}  // namespace ZEV
