// Which service manager serves this process: the controllers' ServiceControl
// and the running program's dispatcher, chosen by the same rule.
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "platform/service/embebido/dispatcher_servicio.h"
#include "platform/service/embebido/service_control_embebido.h"
#include "platform/service/programa_servicio.h"
#include "platform/service/service_control.h"
#include "platform/service/systemd/dispatcher_systemd.h"
#include "platform/service/systemd/service_control_systemd.h"

namespace ZEV {

namespace {

const char* kCarpetaUnidades = "/etc/systemd/system";
// The system's systemctl; ZEVSCM_SYSTEMCTL (a test hook) names another one.
const char* kSystemctl = "/usr/bin/systemctl";

std::string entorno(const char* nombre, const char* defecto) {
  // A variable that is set but empty counts as unset.
  const char* v = std::getenv(nombre);
  return v && *v ? v : defecto;
}

}  // namespace

GestorServicios gestor_del_sistema() {
  // The first rule that matches wins: an explicit backend, then the presence of ZEVSCM_DIR (even
  // when empty), then the running system. An unknown backend name is ignored and falls through to
  // the later rules.
  const std::string backend = entorno("ZEVSCM_BACKEND", "");
  if (backend == "systemd") return GestorServicios::systemd;
  if (backend == "embebido") return GestorServicios::embebido;
  if (std::getenv("ZEVSCM_DIR")) return GestorServicios::embebido;
  // This folder exists only when systemd is the running init, so having systemd merely installed,
  // as in many containers, does not select it.
  return ::access("/run/systemd/system", F_OK) == 0 ? GestorServicios::systemd : GestorServicios::embebido;
}

std::unique_ptr<ServiceControl> crea_service_control_systemd(const std::string& carpeta_unidades,
                                                             const std::string& systemctl) {
  // An argument that is not empty wins over the environment variable, which in turn wins over the
  // built-in path.
  return std::unique_ptr<ServiceControl>(new ServiceControlSystemd(
      carpeta_unidades.empty() ? entorno("ZEVSCM_SYSTEMD_DIR", kCarpetaUnidades) : carpeta_unidades,
      systemctl.empty() ? entorno("ZEVSCM_SYSTEMCTL", kSystemctl) : systemctl));
}

std::unique_ptr<ServiceControl> crea_service_control(const std::string& carpeta) {
  // Naming a folder selects the embedded manager even on a systemd machine, because the folder is
  // that manager's registry.
  if (carpeta.empty() && gestor_del_sistema() == GestorServicios::systemd) return crea_service_control_systemd();
  return std::unique_ptr<ServiceControl>(new ServiceControlEmbebido(carpeta));
}

ProgramaServicio& programa_servicio(GestorServicios gestor) {
  if (gestor == GestorServicios::systemd) return DispatcherSystemd::instancia();
  return DispatcherServicio::instancia();
}

}  // namespace ZEV
