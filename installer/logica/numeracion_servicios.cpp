#include "installer/logica/numeracion_servicios.h"

#include <cstdio>

namespace {
// Numbers above this are not a service number but a typing accident; they
// count as 0 so that the next number stays printable.
constexpr long kMayorNumero = 9999999;
}  // namespace

int NumeracionServicios::numero(const std::string& nombre) {
  const size_t guion = nombre.find('_');
  if (guion == std::string::npos || guion + 1 >= nombre.size()) return 0;
  long n = 0;
  for (size_t i = guion + 1; i < nombre.size(); ++i) {
    const char c = nombre[i];
    if (c < '0' || c > '9') return 0;
    n = n * 10 + (c - '0');
    if (n > kMayorNumero) return 0;
  }
  return static_cast<int>(n);
}

int NumeracionServicios::siguiente(const std::vector<std::string>& nombres) {
  if (nombres.empty()) return 0;
  int mayor = 0;
  for (const std::string& n : nombres) {
    const int v = numero(n);
    if (v > mayor) mayor = v;
  }
  return mayor + 1;
}

std::string NumeracionServicios::nombre_servicio(int nn) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "srvcZEVKOR_%.2d", nn);
  return buf;
}

std::string NumeracionServicios::nombre_visible(int nn) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "Servicio ZEV KOR %.2d", nn);
  return buf;
}
