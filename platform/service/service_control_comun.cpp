/*
 * Checks the arguments of each registration change and passes an accepted one to modifica() as a
 * small function that edits the configuration record. The derived manager supplies modifica(),
 * which reads, edits and stores the record, so a rejected argument never reaches storage. The
 * pattern matcher stands apart and touches no service.
 */
#include "platform/service/service_control_comun.h"

#include <errno.h>

#include <cctype>

#include "platform/service/error_servicio.h"

namespace ZEV {

namespace {

int parametro_invalido() { return fija_error(EINVAL, "The parameter is incorrect."); }

}  // namespace

int ServiceControlComun::cambiar_inicio(const std::string& nombre, int tipo_inicio) {
  if (tipo_inicio < INICIO_AUTOMATICO || tipo_inicio > INICIO_DESHABILITADO) return parametro_invalido();
  return modifica(nombre, [tipo_inicio](ConfiguracionServicio& r) { r.tipo_inicio = tipo_inicio; }, false);
}

int ServiceControlComun::cambiar_nombre_visible(const std::string& nombre, const std::string& nombre_visible) {
  if (ConfiguracionServicio::valida_texto(nombre_visible, ConfiguracionServicio::kMaxVisible) != 0) return -1;
  // An empty visible name falls back to the service's own name. The lambda captures by reference,
  // so modifica() has to call it before returning.
  return modifica(nombre, [&](ConfiguracionServicio& r) {
    r.nombre_visible = nombre_visible.empty() ? r.nombre : nombre_visible;
  }, false);
}

int ServiceControlComun::cambiar_descripcion(const std::string& nombre, const std::string& descripcion) {
  if (ConfiguracionServicio::valida_texto(descripcion, ConfiguracionServicio::kMaxDescripcion) != 0) return -1;
  return modifica(nombre, [&](ConfiguracionServicio& r) { r.descripcion = descripcion; }, false);
}

int ServiceControlComun::cambiar_acciones_fallo(const std::string& nombre, const AccionesFallo& acciones) {
  if (acciones.periodo_reset_s < -1 || acciones.retardos_ms.size() > 64) return parametro_invalido();
  for (int ms : acciones.retardos_ms)
    if (ms < 0) return parametro_invalido();
  return modifica(nombre, [&](ConfiguracionServicio& r) { r.acciones = acciones; }, true);
}

bool ServiceControlComun::coincide(const std::string& patron, const std::string& texto) {
  // Iterative wildcard match with backtracking to the last '%'.
  size_t p = 0, t = 0, estrella = std::string::npos, marca = 0;
  auto igual = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  while (t < texto.size()) {
    if (p < patron.size() && (patron[p] == '_' || (patron[p] != '%' && igual(patron[p], texto[t])))) {
      ++p;
      ++t;
    } else if (p < patron.size() && patron[p] == '%') {
      // Remembers this '%' and where its text begins; on a later mismatch the '%' takes one more
      // character. With "a%c" and "abcc", 'c' first matches at index 2, then the leftover
      // character moves marca to 3, where the match completes.
      estrella = p++;
      marca = t;
    } else if (estrella != std::string::npos) {
      p = estrella + 1;
      t = ++marca;
    } else {
      return false;
    }
  }
  while (p < patron.size() && patron[p] == '%') ++p;
  return p == patron.size();
}

}  // namespace ZEV
