// QOR::ControlServicio over the platform's service control layer.
#include "libqor/service/control_servicio.h"

#include <utility>

#include "platform/service/tipos_servicio.h"

namespace QOR {

ControlServicio::ControlServicio(std::string nombre, std::string descripcion, int espera_ms,
                                 std::unique_ptr<ZEV::ServiceControl> scm)
    : nombre_(std::move(nombre)),
      descripcion_(descripcion.empty() ? nombre_ : std::move(descripcion)),
      espera_ms_(espera_ms),
      scm_(scm ? std::move(scm) : ZEV::crea_service_control()) {}

int ControlServicio::insert(int start_type, int error_control, const std::string& linea_comando,
                            const std::vector<std::string>& dependencias, const std::string& cuenta) {
  return scm_->crear(nombre_, descripcion_, linea_comando, start_type, error_control, dependencias, cuenta);
}

int ControlServicio::remove() {
  if (scm_->borrar(nombre_) == 0) return 0;
  return ZEV::ultimo_error_servicio() == ZEV::ERR_SC_MARCADO_BORRAR ? 0 : -1;
}

int ControlServicio::startup(int start_type) { return scm_->cambiar_inicio(nombre_, start_type); }

int ControlServicio::start_svc(int timeout_ms) { return scm_->iniciar(nombre_, espera(timeout_ms)); }

int ControlServicio::stop_svc(int timeout_ms) { return scm_->detener(nombre_, espera(timeout_ms)); }

std::string ControlServicio::texto_error() { return ZEV::texto_error_servicio(); }

}  // namespace QOR
