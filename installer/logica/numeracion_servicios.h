// NumeracionServicios - the names of a new agent instance's service: the
// number follows the greatest one already in use, two digits at least.
#pragma once

#include <string>
#include <vector>

class NumeracionServicios {
 public:
  // 0 when no service is listed; otherwise 1 + the greatest number written
  // after the first '_' of a name. A name without '_' or whose rest is not
  // a plain decimal number counts as 0.
  static int siguiente(const std::vector<std::string>& nombres);

  // The number written after the first '_' of `nombre`, or 0.
  static int numero(const std::string& nombre);

  // "srvcZEVKOR_%.2d" and "Servicio ZEV KOR %.2d".
  static std::string nombre_servicio(int nn);
  static std::string nombre_visible(int nn);
};
