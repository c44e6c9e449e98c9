// zevsc and the agent's -i/-t/-s/-k/-r over the systemd implementation,
// against the stand-in systemctl (tools/systemctl_sim): the unit written,
// the systemctl calls each verb makes, the state read back through `show`,
// and a systemctl that fails.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>

#include "linux/systemd_simulado.h"
#include "scm/ayuda_scm.h"

using scm_prueba::ejecuta;
using scm_prueba::Resultado;

namespace {

const std::string kShow =
    "show|-p|Id,LoadState,ActiveState,SubState,MainPID,ExecMainStatus,UnitFileState,Description,RefuseManualStart,"
    "LoadError|";

class SystemctlSim : public linux_prueba::SystemdSimulado {
 protected:
  void SetUp() override {
    SystemdSimulado::SetUp();
    bin_ = dir.ruta() + "/Mesa 7/bin";
    copia_agente(bin_);
  }
  // The systemctl calls since the last look, one a line.
  std::vector<std::string> llamadas() {
    std::vector<std::string> todas = scm_prueba::lineas(estado_ + "/llamadas");
    std::vector<std::string> nuevas(todas.begin() + static_cast<long>(vistas_), todas.end());
    vistas_ = todas.size();
    return nuevas;
  }
  std::string unidad() const { return lee(unidades_ + "/srvcZEVKOR_07.service"); }

  std::string bin_;
  size_t vistas_ = 0;
};

using V = std::vector<std::string>;
const std::string U = "srvcZEVKOR_07.service";

TEST_F(SystemctlSim, CadaVerboHaceSusLlamadasYLeeElEstadoDeSystemd) {
  // The agent registers itself (start type 2): unit written, reload, enable.
  Resultado r = ejecuta({bin_ + "/Tramex", "srvcZEVKOR_07", "-i2"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_EQ(llamadas(), (V{kShow + U, "daemon-reload", kShow + U, "enable|" + U}));
  EXPECT_NE(unidad().find("ExecStart=\"" + bin_ + "/Tramex\"\n"), std::string::npos) << unidad();
  EXPECT_NE(unidad().find("WorkingDirectory=" + bin_ + "\n"), std::string::npos);
  EXPECT_NE(unidad().find("ReadWritePaths=-\"" + dir.ruta() + "/Mesa 7/log\" "), std::string::npos) << unidad();
  EXPECT_NE(unidad().find("Type=notify\n"), std::string::npos);
  EXPECT_NE(unidad().find("WantedBy=multi-user.target\n"), std::string::npos);

  // The editor's restart policy, display name and description: rewrite + reload.
  r = zevsc({"failure", "srvcZEVKOR_07", "reset=", "86400", "actions=", "restart/1000/restart/1000/restart/1000"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_EQ(llamadas(), (V{kShow + U, "daemon-reload", kShow + U}));
  EXPECT_NE(unidad().find("Restart=on-failure\nRestartSec=1.000\n"), std::string::npos) << unidad();
  EXPECT_NE(unidad().find("StartLimitIntervalSec=86400\nStartLimitBurst=6\n"), std::string::npos);
  r = zevsc({"config", "srvcZEVKOR_07", "DisplayName=", "Mesa \"7\" al 100%"});
  ASSERT_EQ(r.estado, 0) << r.error;
  r = zevsc({"description", "srvcZEVKOR_07", "Texto $HOME \\ fin"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_EQ(llamadas(), (V{"daemon-reload", kShow + U, "daemon-reload", kShow + U}));

  // Listing: one show for every unit of ours; alias from systemd's Description.
  r = zevsc({"list", "%KOR%"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_EQ(r.salida, "Nombre;Alias;Path;Version;Proceso\nsrvcZEVKOR_07;Mesa 7 al 100%;" + bin_ +
                          "/Tramex;" + VERSION_PRUEBA + ";0\n");
  EXPECT_EQ(llamadas(), (V{kShow + U}));
  r = zevsc({"qc", "srvcZEVKOR_07"});
  EXPECT_NE(r.salida.find("START_TYPE         : 2"), std::string::npos) << r.salida;
  EXPECT_NE(r.salida.find("DESCRIPTION        : Texto $HOME \\ fin\n"), std::string::npos) << r.salida;
  llamadas();

  // Start: state asked, failure count reset, start, state asked again.
  r = ejecuta({bin_ + "/Tramex", "srvcZEVKOR_07", "-s"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_EQ(llamadas(), (V{kShow + U, "reset-failed|" + U, "start|" + U, kShow + U}));
  r = zevsc({"list", "%KOR%"});
  EXPECT_NE(r.salida.find(";4242\n"), std::string::npos) << r.salida;
  r = zevsc({"start", "srvcZEVKOR_07"});
  EXPECT_EQ(r.estado, 1);
  EXPECT_NE(r.error.find("FAILED 1056"), std::string::npos) << r.error;
  llamadas();

  // Start types: 3 disables, 4 also refuses a start by hand.
  r = ejecuta({bin_ + "/Tramex", "srvcZEVKOR_07", "-t", "3"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_EQ(llamadas(), (V{"daemon-reload", kShow + U, "disable|" + U}));
  EXPECT_EQ(unidad().find("WantedBy="), std::string::npos);
  r = zevsc({"config", "srvcZEVKOR_07", "start=", "disabled"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_NE(unidad().find("RefuseManualStart=yes\n"), std::string::npos);
  r = zevsc({"qc", "srvcZEVKOR_07"});
  EXPECT_NE(r.salida.find("START_TYPE         : 4"), std::string::npos) << r.salida;

  // Stop, then a start refused while disabled.
  llamadas();
  r = ejecuta({bin_ + "/Tramex", "srvcZEVKOR_07", "-k"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_EQ(llamadas(), (V{kShow + U, "stop|" + U}));
  r = zevsc({"start", "srvcZEVKOR_07"});
  EXPECT_EQ(r.estado, 1);
  EXPECT_NE(r.error.find("FAILED 1058"), std::string::npos) << r.error;
  r = zevsc({"stop", "srvcZEVKOR_07"});
  EXPECT_NE(r.error.find("FAILED 1062"), std::string::npos) << r.error;
  r = zevsc({"config", "srvcZEVKOR_07", "start=", "auto"});
  ASSERT_EQ(r.estado, 0) << r.error;
  llamadas();

  // Delete: disable, unit removed, reload; then it no longer exists.
  r = ejecuta({bin_ + "/Tramex", "srvcZEVKOR_07", "-r"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_EQ(llamadas(), (V{"disable|" + U, "daemon-reload"}));
  EXPECT_FALSE(std::filesystem::exists(unidades_ + "/" + U));
  r = zevsc({"list"});
  EXPECT_EQ(r.salida, "Nombre;Alias;Path;Version;Proceso\n");
  r = zevsc({"query", "srvcZEVKOR_07"});
  EXPECT_NE(r.error.find("FAILED 1060"), std::string::npos) << r.error;
}

TEST_F(SystemctlSim, UnSystemctlQueFallaEsUnFalloConSuTexto) {
  // A failing reload undoes the creation.
  ::setenv("SYSTEMCTL_SIM_FALLA", "daemon-reload", 1);
  Resultado r = zevsc({"create", "srvcZEVKOR_07", "binPath=", "\"" + bin_ + "/Tramex\"", "start=", "auto"});
  EXPECT_EQ(r.estado, 1);
  EXPECT_NE(r.error.find("CreateService FAILED"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("simulated failure"), std::string::npos) << r.error;
  EXPECT_FALSE(std::filesystem::exists(unidades_ + "/" + U));

  ::unsetenv("SYSTEMCTL_SIM_FALLA");
  r = zevsc({"create", "srvcZEVKOR_07", "binPath=", "\"" + bin_ + "/Tramex\"", "start=", "auto"});
  ASSERT_EQ(r.estado, 0) << r.error;
  // A job that fails: the manager's number and systemctl's own words.
  ::setenv("SYSTEMCTL_SIM_FALLA", "start", 1);
  r = zevsc({"start", "srvcZEVKOR_07"});
  EXPECT_EQ(r.estado, 1);
  EXPECT_NE(r.error.find("StartService FAILED 1067"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("systemctl start srvcZEVKOR_07.service: exit status 1: Failed to start"),
            std::string::npos)
      << r.error;
  r = ejecuta({bin_ + "/Tramex", "srvcZEVKOR_07", "-s"});
  EXPECT_EQ(r.estado, 255);
  EXPECT_NE(r.error.find("start: "), std::string::npos) << r.error;

  // No systemctl at all.
  ::setenv("ZEVSCM_SYSTEMCTL", (dir.ruta() + "/no-existe").c_str(), 1);
  r = zevsc({"list"});
  EXPECT_EQ(r.estado, 1);
  EXPECT_NE(r.error.find("No such file or directory"), std::string::npos) << r.error;

  // A name that systemd already knows (not ours) is never shadowed.
  ::setenv("ZEVSCM_SYSTEMCTL", SYSTEMCTL_SIM, 1);
  ::unsetenv("SYSTEMCTL_SIM_FALLA");
  std::ofstream(unidades_ + "/ajeno.service") << "[Service]\nExecStart=/bin/true\n";
  zevsc({"list"});  // nothing of ours changes; the stand-in loads it on reload:
  r = zevsc({"description", "srvcZEVKOR_07", "x"});
  ASSERT_EQ(r.estado, 0);
  r = zevsc({"create", "ajeno", "binPath=", "\"" + bin_ + "/Tramex\""});
  EXPECT_NE(r.error.find("FAILED 1073"), std::string::npos) << r.error;
  r = zevsc({"delete", "ajeno"});
  EXPECT_NE(r.error.find("FAILED 1060"), std::string::npos) << r.error;
  EXPECT_TRUE(std::filesystem::exists(unidades_ + "/ajeno.service"));
}

}  // namespace
