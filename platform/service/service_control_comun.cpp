#include "platform/service/service_control_comun.h"

#include <errno.h>

#include <utility>

#include "platform/service/error_servicio.h"

namespace ZEV {

namespace {

int parametro_invalido() { return fija_error(EINVAL, "The parameter is incorrect."); }

}  // namespace

int ServiceControlComun::cambiar_inicio(const std::string& nombre, int tipo_inicio) {
  if (tipo_inicio < INICIO_AUTOMATICO || tipo_inicio > INICIO_DESHABILITADO) return parametro_invalido();
  return modifica(nombre, [tipo_inicio](RegistroServicio& r) { r.tipo_inicio = tipo_inicio; });
}

int ServiceControlComun::cambiar_nombre_visible(const std::string& nombre, const std::string& nombre_visible) {
  if (RegistroServicios::valida_texto(nombre_visible, RegistroServicios::kMaxVisible) != 0) return -1;
  return modifica(nombre, [&](RegistroServicio& r) {
    r.nombre_visible = nombre_visible.empty() ? r.nombre : nombre_visible;
  });
}

int ServiceControlComun::cambiar_descripcion(const std::string& nombre, const std::string& descripcion) {
  if (RegistroServicios::valida_texto(descripcion, RegistroServicios::kMaxDescripcion) != 0) return -1;
  return modifica(nombre, [&](RegistroServicio& r) { r.descripcion = descripcion; });
}

int ServiceControlComun::cambiar_acciones_fallo(const std::string& nombre, const AccionesFallo& acciones) {
  if (acciones.periodo_reset_s < -1 || acciones.retardos_ms.size() > 64) return parametro_invalido();
  for (int ms : acciones.retardos_ms)
    if (ms < 0) return parametro_invalido();
  // The failure count starts again (the embedded host's; a systemd unit
  // does not store it).
  return modifica(nombre, [&](RegistroServicio& r) {
    r.acciones = acciones;
    r.fallos = 0;
    r.ultimo_fallo = 0;
  });
}

int ServiceControlComun::ejecutar_dispatcher(const std::string& nombre_entrada, EntradaServicio entrada) {
  return dispatcher().ejecutar(nombre_entrada, entrada);
}

int ServiceControlComun::registrar_handler(const std::string& nombre, ManejadorControl manejador) {
  return dispatcher().registrar_handler(nombre, std::move(manejador));
}

int ServiceControlComun::informar_estado(int estado, int codigo_salida) {
  return dispatcher().informar_estado(estado, codigo_salida);
}

}  // namespace ZEV
