// The agent's command line: usage cases, exit statuses and error reports.
#include <gtest/gtest.h>

#include <chrono>

#include "service/instancia.h"

namespace {

using namespace std::chrono_literals;
using prueba::Instancia;

// The window runs from second 0 to second 86399, so the hour at which the tests run does not
// matter.
constexpr const char* kCfg = "[ZEVKOR]\nDEBUG=10\nSTARTTIME=00:00:00\nENDTIME=23:59:59\n"
                             "ROLINTERNO_1=C\nROLINTERNO_2=C\nROLINTERNO_3=C\n";

// The usage cases search for this whole text in one piece, so a changed space or line break in the
// agent's help fails all of them.
constexpr const char* kUso =
    "Uso: Tramex nameservice  -in -r -s -k -tn -d\n Donde:\n  -i: Instalar este programa como un servicio NT, "
    "especificando opcion de startup\n      1: System Start\n      2: Auto Start (Default)\n      3: Demand Start\n"
    "      4: Disabled\n  -r: Quitar este programa del Service Control Manager\n  -s: Iniciar servicio\n"
    "  -k: Detener servicio\n  -t: Especificar opcion de startup para el servicio ya instalado\n"
    "      1: System Start\n      2: Auto Start\n      3: Demand Start\n      4: Disabled\n"
    "  -d: Debug; correr en modo consola\n";

struct Caso {
  const char* nombre;
  // Arguments after the program name. An empty list starts the agent bare.
  std::vector<std::string> args;
  bool con_cfg;
  int salida;             // exit status as the shell sees it (-1 is 255)
  const char* en_errores; // text expected on standard error
};

class LineaComandos : public ::testing::TestWithParam<Caso> {};

TEST_P(LineaComandos, ExitStatusAndReport) {
  const Caso& k = GetParam();
  Instancia inst(k.con_cfg ? kCfg : nullptr);
  auto p = inst.lanza(k.args);
  ASSERT_EQ(p->espera(20s), k.salida) << p->errores();
  // This is a substring search: other diagnostics may surround the expected text, and an empty
  // expectation would match anything.
  EXPECT_NE(p->errores().find(k.en_errores), std::string::npos) << p->errores();
  // Status 1 marks the usage cases in the table. The search above would also pass if the help were
  // printed twice, so the count pins it to one.
  if (k.salida == 1) {
    EXPECT_EQ(prueba::cuenta(p->errores(), "Uso: Tramex"), 1);
  }
}

// The first field becomes the test's name, so it must be unique in the table and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Tramex, LineaComandos,
    ::testing::Values(
        Caso{"StartAndStopTogether", {"SVC", "-s", "-k"}, true, 1, kUso},
        Caso{"InstallTypeZero", {"SVC", "-i", "0"}, true, 1, kUso},
        Caso{"InstallTypeNotANumber", {"SVC", "-i", "x"}, true, 1, kUso},
        Caso{"InstallTypeNotANumberAttached", {"SVC", "-ix"}, true, 1, kUso},
        Caso{"StartupTypeZero", {"SVC", "-t0"}, true, 1, kUso},
        Caso{"UnknownOption", {"SVC", "-z"}, true, 1, kUso},
        Caso{"MissingValue", {"SVC", "-t"}, true, 1, kUso},
        Caso{"MissingPortValue", {"SVC", "-d", "-p"}, true, 1, kUso},
        // Install together with remove does neither and goes on to the run,
        // which outside the service host cannot start the dispatcher.
        Caso{"InstallAndRemoveGoOnToTheRun", {"SVC", "-i", "2", "-r"}, true, 0,
             "No es posible iniciar el servicio: "},
        Caso{"NoArgumentsRunsTheServiceZEVKOR", {}, true, 0, "No es posible iniciar el servicio: "},
        Caso{"ServiceRunWithoutConfiguration", {"SVC"}, false, 255, "Cargando Configuracion: "},
        Caso{"ConsoleRunWithoutConfiguration", {"SVC", "-d"}, false, 255, "Cargando Configuracion: "},
        Caso{"InstallWithoutConfiguration", {"SVC", "-i"}, false, 255, "Cargando Configuracion: "}),
    [](const ::testing::TestParamInfo<Caso>& i) { return std::string(i.param.nombre); });

// The table checks standard error for this failure; here the same run is checked through its log
// file.
TEST(LineaComandos, ServiceRunOutsideTheHostLogsTheFailure) {
  Instancia inst(kCfg);
  auto p = inst.lanza({"SVC"});
  // Failing to reach the dispatcher still ends with status 0, so the log is what tells this run
  // from a good one.
  ASSERT_EQ(p->espera(20s), 0);
  // The log line ends right after "servicio", while on standard error a colon and a space follow
  // it.
  EXPECT_NE(inst.log().find("No es posible iniciar el servicio\n"), std::string::npos) << inst.log();
  // The main task never ran.
  EXPECT_EQ(inst.log().find("PARAMETROS"), std::string::npos);
}

}  // namespace
