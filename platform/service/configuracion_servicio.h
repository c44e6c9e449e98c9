// ConfiguracionServicio - one service's registration as both service
// managers keep it (the embedded registry in its record, systemd in the
// unit's own section), and the rules its data follows.
//
// Service names are validated before they become file or unit names, so
// nothing typed into a name reaches outside the manager's folder. Display
// names, descriptions and command lines are stored as data only.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/service/tipos_servicio.h"

namespace ZEV {

struct ConfiguracionServicio {
  // Limits of the stored texts.
  static constexpr size_t kMaxVisible = 256;
  static constexpr size_t kMaxDescripcion = 2048;
  static constexpr size_t kMaxComando = 4096;
  static constexpr size_t kMaxDependencias = 16;

  std::string nombre;
  std::string nombre_visible;
  std::string linea_comando;
  std::string descripcion;
  std::string cuenta;
  int tipo_inicio = INICIO_DEMANDA;
  int control_errores = ERRORES_IGNORAR;
  std::vector<std::string> dependencias;
  AccionesFallo acciones;

  // Checks a new registration's data and fills `c` with it (display name
  // defaulting to the name, account to the local system). 0, or -1 with
  // EINVAL.
  static int nueva(const std::string& nombre, const std::string& nombre_visible,
                   const std::string& linea_comando, int tipo_inicio, int control_errores,
                   const std::vector<std::string>& dependencias, const std::string& cuenta,
                   ConfiguracionServicio& c);

  // 0, or -1 with EINVAL "The specified service name is invalid."
  static int valida_nombre(const std::string& nombre);
  // 0, or -1 with EINVAL when the text holds control characters, is not
  // valid UTF-8 or is too long.
  static int valida_texto(const std::string& texto, size_t max);
  static bool utf8_valido(const std::string& texto);
};

}  // namespace ZEV
