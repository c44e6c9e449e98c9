// ServiceControlComun - what both service managers do alike: the checks and
// the changes of a service's start type, display name, description and
// failure actions, and the service program's side handed to the manager's
// dispatcher. Each manager says how one registration is read, changed and
// stored under its lock (modifica) and which dispatcher serves the program.
#pragma once

#include <functional>
#include <string>

#include "platform/service/nucleo_dispatcher.h"
#include "platform/service/registro_servicios.h"
#include "platform/service/service_control.h"

namespace ZEV {

class ServiceControlComun : public ServiceControl {
 public:
  int cambiar_inicio(const std::string& nombre, int tipo_inicio) override;
  int cambiar_nombre_visible(const std::string& nombre, const std::string& nombre_visible) override;
  int cambiar_descripcion(const std::string& nombre, const std::string& descripcion) override;
  int cambiar_acciones_fallo(const std::string& nombre, const AccionesFallo& acciones) override;

  int ejecutar_dispatcher(const std::string& nombre_entrada, EntradaServicio entrada) override;
  int registrar_handler(const std::string& nombre, ManejadorControl manejador) override;
  int informar_estado(int estado, int codigo_salida) override;

 protected:
  using Cambio = std::function<void(RegistroServicio&)>;
  // Applies `cambio` to the registration of `nombre` and stores it; 0 or -1.
  virtual int modifica(const std::string& nombre, const Cambio& cambio) = 0;
  // The process's dispatcher of this manager.
  virtual NucleoDispatcher& dispatcher() = 0;
};

}  // namespace ZEV
