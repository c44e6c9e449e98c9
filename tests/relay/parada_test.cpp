// A stop while sessions carry data: every session thread ends before the
// agent leaves main. A thread that outlives main meets the destroyed log and
// the framework's destroyed locks; under the thread sanitizer that is a
// report on the agent's standard error, otherwise a crash or lost last lines
// now and then. Several rounds per run, since the fault is a matter of timing.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comun/proceso.h"
#include "relay/base_relay.h"

namespace relay_prueba {
namespace {

constexpr int RONDAS = 3;

// A host simulator on a free port; `args` are added to --port 0.
std::unique_ptr<prueba::Proceso> host_sim(std::vector<std::string> args, int& puerto) {
  std::vector<std::string> a = {HOSTSIM_BIN, "--port", "0"};
  a.insert(a.end(), args.begin(), args.end());
  std::unique_ptr<prueba::Proceso> p(new prueba::Proceso(a));
  const std::string l = p->espera_linea("LISTENING", 20000);
  puerto = l.empty() ? 0 : std::atoi(l.c_str() + l.find("LISTENING") + 10);
  return p;
}

// Data units the host simulator has received so far (-1 when it does not say).
long registros_de_host(prueba::Proceso& host) {
  host.escribe("stats\n");
  const std::string l = host.espera_linea("STATS", 5000);
  const size_t p = l.find("registros=");
  return p == std::string::npos ? -1 : std::atol(l.c_str() + p + 10);
}

class ParadaBajoCargaTest : public ::testing::TestWithParam<const char*> {};

// Connection 1 carries records in the role of the parameter, connection 2 FIX
// messages; a client streams on each, both hosts echo, and the agent is
// stopped in the middle of it.
TEST_P(ParadaBajoCargaTest, LasSesionesTerminanAntesDeSalir) {
  for (int ronda = 0; ronda < RONDAS; ++ronda) {
    SCOPED_TRACE("round " + std::to_string(ronda));
    int puerto_registros = 0, puerto_fix = 0;
    std::unique_ptr<prueba::Proceso> host_registros = host_sim({"--echo", "record"}, puerto_registros);
    std::unique_ptr<prueba::Proceso> host_fix = host_sim({"--fix"}, puerto_fix);
    ASSERT_GT(puerto_registros, 0);
    ASSERT_GT(puerto_fix, 0);
    const int local_registros = puerto_libre();
    int local_fix = puerto_libre();
    while (local_fix == local_registros) local_fix = puerto_libre();
    // Below the per-unit trace level: the sessions take their quiet paths
    // (runs of units, direct sends) and the log does not pace them.
    Instancia agente({{"CONEXIONES", "2"},
                      {"DEBUG", "5"},
                      {"ROL_1", GetParam()},
                      {"ROLINTERNO_1", "G"},
                      {"TYPESOURCE_1", "0"},
                      {"PORTTARGET_1", std::to_string(puerto_registros)},
                      {"PORTSOURCE_1", std::to_string(local_registros)},
                      {"ROL_2", "NGMC"},
                      {"ROLINTERNO_2", "G"},
                      {"TYPESOURCE_2", "1"},
                      {"PORTTARGET_2", std::to_string(puerto_fix)},
                      {"PORTSOURCE_2", std::to_string(local_fix)}});
    ASSERT_TRUE(agente.arranca());
    ASSERT_TRUE(espera([&] { return agente.puertos_en_escucha().size() == 2; }, 20000)) << agente.log();

    const std::vector<std::string> comun = {"--count", "100000000", "--random", "--wait-ms", "1000"};
    std::vector<std::string> a = {CLIENTSIM_BIN, "--port", std::to_string(local_registros)};
    a.insert(a.end(), comun.begin(), comun.end());
    prueba::Proceso cliente_registros(a);
    a = {CLIENTSIM_BIN, "--port", std::to_string(local_fix), "--fix", "--size", "200"};
    a.insert(a.end(), comun.begin(), comun.end());
    prueba::Proceso cliente_fix(a);

    // Both sessions are carrying data when the stop comes.
    ASSERT_TRUE(espera([&] { return registros_de_host(*host_registros) > 1000; }, 30000)) << agente.log();
    ASSERT_TRUE(espera([&] { return registros_de_host(*host_fix) > 1000; }, 30000)) << agente.log();
    EXPECT_EQ(agente.detiene(30000), 0);

    // The main task's last line is the last line of the run: no session
    // writes after it, and it reaches the file before the log closes.
    const std::string l = agente.log();
    const size_t fin = l.find("Shutting down");
    ASSERT_NE(fin, std::string::npos) << l.substr(l.size() > 20000 ? l.size() - 20000 : 0);
    const size_t cierre = l.find("CERRANDO LOG", fin);
    ASSERT_NE(cierre, std::string::npos) << l.substr(fin);
    EXPECT_EQ(l.find('\n', fin), l.rfind('\n', cierre)) << l.substr(fin);
    EXPECT_LT(l.find("Esperando fin de sesiones"), fin);
    EXPECT_EQ(l.find("no terminaron a tiempo"), std::string::npos);
    EXPECT_EQ(l.find("sesiones sin terminar"), std::string::npos);
    const std::string informe = agente.informe_sanitizer();
    EXPECT_TRUE(informe.empty()) << informe;
    if (::testing::Test::HasFailure()) return;
  }
}

INSTANTIATE_TEST_SUITE_P(Roles, ParadaBajoCargaTest, ::testing::Values("NGMC", "MCAS"));

}  // namespace
}  // namespace relay_prueba
