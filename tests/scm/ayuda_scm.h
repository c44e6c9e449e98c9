// Helpers of the service-control tests: a temporary registry folder, running
// a program and collecting its output, waiting for a condition.
#pragma once

#include <string>
#include <vector>

namespace scm_prueba {

// A fresh temporary folder, removed with its contents at the end; also sets
// ZEVSCM_DIR for the programs the test starts.
class CarpetaTemporal {
 public:
  CarpetaTemporal();
  ~CarpetaTemporal();
  CarpetaTemporal(const CarpetaTemporal&) = delete;
  CarpetaTemporal& operator=(const CarpetaTemporal&) = delete;
  const std::string& ruta() const { return ruta_; }

 private:
  std::string ruta_;
};

struct Resultado {
  int estado = -1;  // exit status, or -1 when it did not exit normally
  std::string salida;
  std::string error;
};

// Runs argv (no shell) with the current environment; waits for its end
// (killed after two minutes) and returns what it wrote.
Resultado ejecuta(const std::vector<std::string>& argv);

// Polls `listo` every 10 ms for at most timeout_ms.
template <class P>
bool espera_hasta(P listo, int timeout_ms);

std::vector<std::string> lineas(const std::string& archivo);
int cuenta_prefijo(const std::vector<std::string>& lineas, const std::string& prefijo);

}  // namespace scm_prueba

#include <chrono>
#include <thread>

template <class P>
bool scm_prueba::espera_hasta(P listo, int timeout_ms) {
  auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  while (!listo()) {
    if (std::chrono::steady_clock::now() >= limite) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}
