/*
 * Prepares the systemd backend for a test through environment variables, which the programs it
 * launches read. SetUp first clears what the shell or an earlier test may have left, then points
 * the backend at folders under the test's temporary folder. TearDown clears the listed variables
 * again.
 */
#include "linux/systemd_simulado.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace linux_prueba {

namespace {
// Includes variables that SetUp does not set, so one set by a single test cannot reach the next.
const char* const kVariables[] = {"ZEVSCM_BACKEND",    "ZEVSCM_SYSTEMD_DIR",     "ZEVSCM_SYSTEMCTL",
                                  "SYSTEMCTL_SIM_DIR", "SYSTEMCTL_SIM_FALLA",    "SYSTEMCTL_SIM_NO_CARGA",
                                  "ZEVSCM_RAIZ_PRUEBA", "ZEVSCM_CUENTA"};
}  // namespace

void SystemdSimulado::SetUp() {
  unidades_ = dir.ruta() + "/unidades";
  estado_ = dir.ruta() + "/estado";
  std::filesystem::create_directories(unidades_);
  for (const char* v : kVariables) ::unsetenv(v);
  ::unsetenv("ZEVSCM_DIR");
  ::setenv("ZEVSCM_BACKEND", "systemd", 1);
  ::setenv("ZEVSCM_SYSTEMD_DIR", unidades_.c_str(), 1);
  ::setenv("ZEVSCM_SYSTEMCTL", SYSTEMCTL_SIM, 1);
  ::setenv("SYSTEMCTL_SIM_DIR", estado_.c_str(), 1);
  ::setenv("ZEVSCM_RAIZ_PRUEBA", dir.ruta().c_str(), 1);
  ::setenv("ZEVSCM_CUENTA", "nobody", 1);
}

void SystemdSimulado::TearDown() {
  for (const char* v : kVariables) ::unsetenv(v);
}

scm_prueba::Resultado SystemdSimulado::zevsc(std::vector<std::string> args) const {
  args.insert(args.begin(), ZEVSC_BIN);
  return scm_prueba::ejecuta(args);
}

void SystemdSimulado::copia_agente(const std::string& bin) {
  std::filesystem::create_directories(bin);
  // copy_file throws when the target exists, so call this once for each folder.
  std::filesystem::copy_file(TRAMEX_BIN, bin + "/Tramex");
  std::filesystem::copy_file(std::string(TRAMEX_SOURCE_DIR) + "/installer/modelo/ZEVKOR.cfg", bin + "/ZEVKOR.cfg");
}

std::string SystemdSimulado::lee(const std::string& ruta) {
  std::ifstream f(ruta);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

}  // namespace linux_prueba
