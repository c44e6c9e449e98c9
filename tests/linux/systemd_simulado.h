// The systemd implementation driven against the stand-in systemctl
// (tools/systemctl_sim): units in <dir>/unidades, the stand-in's state and
// calls in <dir>/estado, an instance trusted through the test hook (the
// test's root-owned 0700 folder) and `nobody` standing in for the package's
// user. Every variable it sets is cleared again at the end.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scm/ayuda_scm.h"

namespace linux_prueba {

class SystemdSimulado : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  // zevsc run with `args`.
  scm_prueba::Resultado zevsc(std::vector<std::string> args) const;
  // Copies the agent and the package's model configuration into `bin`
  // (created when missing).
  static void copia_agente(const std::string& bin);
  // A file's whole text ("" when it cannot be read).
  static std::string lee(const std::string& ruta);

  scm_prueba::CarpetaTemporal dir;
  std::string unidades_, estado_;
};

}  // namespace linux_prueba
