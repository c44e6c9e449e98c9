// The agent as a service of the embedded service manager: registration with
// -i/-t/-r, start and stop with -s/-k, the run under the service host, the
// listing and the failure actions.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "platform/service/embebido/registro_servicios.h"
#include "platform/service/service_control.h"
#include "service/instancia.h"

namespace {

using namespace std::chrono_literals;
using prueba::Instancia;

constexpr const char* kCfg = prueba::CFG_EN_BUCLE;

#ifdef ZEVSC_BIN
#define REQUIERE_ZEVSC()
#else
// This is a macro because GTEST_SKIP returns from the function that contains it; inside a helper
// function it would leave the helper and the test would go on.
#define REQUIERE_ZEVSC() GTEST_SKIP() << "zevsc is not built"
#endif

struct Ejecucion {
  int salida;
  std::string errores;
};

// Runs one agent command to its end, waiting up to 60 seconds because -s and -k return only after
// the service has changed state. The errors are read after the exit, so they are complete.
Ejecucion ejecuta(const Instancia& inst, const std::vector<std::string>& args) {
  auto p = inst.lanza(args);
  int r = p->espera(60s);
  return {r, p->errores()};
}

struct CasoInstalacion {
  const char* nombre;
  std::vector<std::string> args;
  const char* dependencias;  // DEPENDENCIAS in the file, null when missing
  // Start type expected in the registry, which for a lone -i differs from what the arguments spell
  // out.
  int tipo_inicio;
  std::vector<std::string> esperadas;
};

class Instalacion : public ::testing::TestWithParam<CasoInstalacion> {};

TEST_P(Instalacion, RegistersTheRunningProgram) {
  REQUIERE_ZEVSC();
  const CasoInstalacion& k = GetParam();
  std::string cfg = kCfg;
  // The key is appended at the end, so the base configuration must finish with a line break and
  // inside the section the agent reads.
  if (k.dependencias) cfg += std::string("DEPENDENCIAS=") + k.dependencias + "\n";
  Instancia inst(cfg.c_str());
  Ejecucion e = ejecuta(inst, k.args);
  ASSERT_EQ(e.salida, 0) << e.errores;
  EXPECT_TRUE(prueba::en_orden(e.errores, {"  inicializo...Tramex\n", "  va al insert...\n"})) << e.errores;
  // Installation opens no log.
  EXPECT_FALSE(prueba::existe(inst.ruta_log()));

  // Opens the same registry the agent wrote from its own process, so the checks see what was
  // stored and not what the agent reported.
  auto scm = ZEV::crea_service_control(inst.registro_scm());
  ZEV::InfoServicio info;
  ASSERT_EQ(scm->leer("SVC", info), 0);
  EXPECT_EQ(info.nombre_visible, "SVC");
  // The path is stored in quotes and without arguments; the options used to install are not kept.
  EXPECT_EQ(info.linea_comando, "\"" + inst.programa() + "\"");
  EXPECT_EQ(info.tipo_inicio, k.tipo_inicio);
  // Dependencies and error control are read from the full registry record.
  ZEV::RegistroServicios reg(inst.registro_scm());
  ZEV::RegistroServicio r;
  ASSERT_EQ(reg.leer("SVC", r), 0);
  EXPECT_EQ(r.dependencias, k.esperadas);
  EXPECT_EQ(r.control_errores, ZEV::ERRORES_IGNORAR);
}

// The cases cover the value omitted, attached and separate. Without a value the type is 2, and
// DEPENDENCIAS=0 yields an empty list just as a missing key does.
INSTANTIATE_TEST_SUITE_P(
    Tramex, Instalacion,
    ::testing::Values(CasoInstalacion{"LoneI", {"SVC", "-i"}, nullptr, 2, {}},
                      CasoInstalacion{"Attached", {"SVC", "-i2"}, nullptr, 2, {}},
                      CasoInstalacion{"Separate", {"SVC", "-i", "3"}, "0", 3, {}},
                      CasoInstalacion{"Disabled", {"SVC", "-i4"}, nullptr, 4, {}},
                      CasoInstalacion{"TwoDependencies", {"SVC", "-i", "2"}, "DepUno,DepDos", 2, {"DepUno", "DepDos"}}),
    [](const ::testing::TestParamInfo<CasoInstalacion>& i) { return std::string(i.param.nombre); });

// One service goes through its whole life, and each step relies on the state left by the one
// before, so the order matters. Refused commands end with 255, the agent's -1, and name the failed
// operation on standard error.
TEST(Servicio, LifecycleThroughTheCommandLine) {
  REQUIERE_ZEVSC();
  Instancia inst(kCfg);
  auto scm = ZEV::crea_service_control(inst.registro_scm());
  ZEV::InfoServicio info;

  // Start type 1 is refused for this kind of service; nothing is registered.
  Ejecucion e = ejecuta(inst, {"SVC", "-i", "1"});
  EXPECT_EQ(e.salida, 255);
  EXPECT_NE(e.errores.find("insert: "), std::string::npos) << e.errores;
  EXPECT_NE(scm->leer("SVC", info), 0);

  ASSERT_EQ(ejecuta(inst, {"SVC", "-i", "3"}).salida, 0);
  // The name is already registered, so a second installation is refused.
  e = ejecuta(inst, {"SVC", "-i", "3"});
  EXPECT_EQ(e.salida, 255);
  EXPECT_NE(e.errores.find("insert: "), std::string::npos) << e.errores;

  ASSERT_EQ(ejecuta(inst, {"SVC", "-t", "4"}).salida, 0);
  ASSERT_EQ(scm->leer("SVC", info), 0);
  EXPECT_EQ(info.tipo_inicio, 4);
  // The attached form sets type 3, and this is also the value the refused change below must leave
  // untouched.
  ASSERT_EQ(ejecuta(inst, {"SVC", "-t3"}).salida, 0);
  e = ejecuta(inst, {"SVC", "-t", "1"});
  EXPECT_EQ(e.salida, 255);
  EXPECT_NE(e.errores.find("set startup: "), std::string::npos) << e.errores;
  ASSERT_EQ(scm->leer("SVC", info), 0);
  EXPECT_EQ(info.tipo_inicio, 3);

  // -s returns once the service reports running.
  e = ejecuta(inst, {"SVC", "-s"});
  ASSERT_EQ(e.salida, 0) << e.errores;
  ZEV::EstadoActual st;
  ASSERT_EQ(scm->consultar("SVC", st), 0);
  EXPECT_EQ(st.estado, ZEV::SERVICIO_EJECUTANDO);
  // A process id is needed for the listing check further down; zero would mean that no process is
  // behind the running state.
  ASSERT_GT(st.pid, 0);
  // The stop below is to reach the main task in its event loop.
  EXPECT_TRUE(inst.espera_log("RControl::handle_events...[stop=0]", 10s)) << inst.log();

#ifdef ZEVSC_BIN
  // The listing shows the service with its process id.
  prueba::Proceso lista(ZEVSC_BIN, {"list", "SVC"}, inst.entorno(), inst.raiz());
  ASSERT_EQ(lista.espera(20s), 0) << lista.errores();
  EXPECT_NE(lista.salida().find("SVC;"), std::string::npos) << lista.salida();
  EXPECT_NE(lista.salida().find(";" + std::to_string(st.pid)), std::string::npos) << lista.salida();
#endif

  // Starting a service that is already running is an error, not a silent success.
  e = ejecuta(inst, {"SVC", "-s"});
  EXPECT_EQ(e.salida, 255);
  EXPECT_NE(e.errores.find("start: "), std::string::npos) << e.errores;

  // -k returns once it has stopped; the main task ended in order.
  e = ejecuta(inst, {"SVC", "-k"});
  ASSERT_EQ(e.salida, 0) << e.errores;
  ASSERT_EQ(scm->consultar("SVC", st), 0);
  EXPECT_EQ(st.estado, ZEV::SERVICIO_DETENIDO);
  EXPECT_EQ(st.codigo_salida, 0);
  EXPECT_TRUE(inst.espera_log("Servicio detenido\n", 10s)) << inst.log();
  // The log must show these lines in this order: the stop request, the exception that takes the
  // main task out of its loop, the shutdown and the final notice.
  EXPECT_TRUE(prueba::en_orden(inst.log(), {"Service control stop requested\n",
                                            "ERROR: exception -> deteniendo el servicio\n", "Shutting down\n",
                                            "Servicio detenido\n"}))
      << inst.log();

  // The service is already stopped, so there is nothing left for -k to do and it fails.
  e = ejecuta(inst, {"SVC", "-k"});
  EXPECT_EQ(e.salida, 255);
  EXPECT_NE(e.errores.find("stop: "), std::string::npos) << e.errores;

  ASSERT_EQ(ejecuta(inst, {"SVC", "-r"}).salida, 0);
  // A nonzero result means the name can no longer be read, so the removal below has to fail.
  EXPECT_NE(scm->leer("SVC", info), 0);
  e = ejecuta(inst, {"SVC", "-r"});
  EXPECT_EQ(e.salida, 255);
  EXPECT_NE(e.errores.find("remove: "), std::string::npos) << e.errores;
}

TEST(Servicio, FailingRunIsRestartedByTheFailureActions) {
  REQUIERE_ZEVSC();
  Instancia inst(kCfg);
  ASSERT_EQ(ejecuta(inst, {"SVC", "-i", "3"}).salida, 0);
  auto scm = ZEV::crea_service_control(inst.registro_scm());
  ZEV::AccionesFallo acciones;
  // The reset period, in seconds, is far longer than the test, so the failure count does not start
  // over between runs.
  acciones.periodo_reset_s = 3600;
  // Three delays of one second allow three restarts; a further failure finds no action left.
  acciones.retardos_ms = {1000, 1000, 1000};
  ASSERT_EQ(scm->cambiar_acciones_fallo("SVC", acciones), 0);

  // Without its configuration every run ends with -1.
  std::remove((inst.raiz() + "/bin/ZEVKOR.cfg").c_str());
  // The first run fails before reaching the running state, so the start command reports the
  // failure.
  Ejecucion e = ejecuta(inst, {"SVC", "-s"});
  EXPECT_EQ(e.salida, 255);

  ZEV::RegistroServicios reg(inst.registro_scm());
  // The service's output accumulates in this file across restarts, so counting the configuration
  // error counts the runs.
  const std::string salida = reg.ruta_salida("SVC");
  auto fin = std::chrono::steady_clock::now() + 20s;
  ZEV::RegistroServicio r;
  while (std::chrono::steady_clock::now() < fin) {
    // Four errors are the first run plus three restarts. The host must also have ended, otherwise
    // the state read below might not be final yet.
    if (prueba::cuenta(prueba::lee_archivo(salida), "Cargando Configuracion: ") >= 4 && reg.leer("SVC", r) == 0 &&
        !r.host_activo())
      break;
    std::this_thread::sleep_for(100ms);
  }
  // The wait exceeds the one-second restart delay, so an unwanted fifth run would show up in the
  // count.
  std::this_thread::sleep_for(1500ms);  // a fourth restart would have come by now
  // The first run and three restarts, then it stays stopped with -1.
  EXPECT_EQ(prueba::cuenta(prueba::lee_archivo(salida), "Cargando Configuracion: "), 4) << prueba::lee_archivo(salida);
  ZEV::EstadoActual st;
  ASSERT_EQ(scm->consultar("SVC", st), 0);
  EXPECT_EQ(st.estado, ZEV::SERVICIO_DETENIDO);
  // The stored code is -1 seen as one byte, the same 255 the shell sees.
  EXPECT_EQ(st.codigo_salida, 255);
}

}  // namespace
