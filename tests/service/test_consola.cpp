// The agent in console mode: console control events, the main task's log
// lines, the shutdown order, the daily window and the session file.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <ctime>

#include "service/instancia.h"

namespace {

using namespace std::chrono_literals;
using prueba::en_orden;
using prueba::Instancia;

// The whole day is inside the window; no connection is built.
constexpr const char* kCfgSinConexiones =
    "[ZEVKOR]\nDEBUG=99\nSTARTTIME=00:00:00\nENDTIME=23:59:59\n"
    "ROLINTERNO_1=C\nROLINTERNO_2=C\nROLINTERNO_3=C\n";

// The line logged while the loop runs. After a stop request the same text ends in [stop=1], so
// this form proves the loop was reached before the stop.
constexpr const char* kEnBucle = "RControl::handle_events...[stop=0]";

class SenalConsola : public ::testing::TestWithParam<int> {};

// The parameter is the signal sent. All four must lead to the same orderly shutdown, with the same
// log lines.
TEST_P(SenalConsola, StopsTheMainTaskInOrder) {
  Instancia inst(kCfgSinConexiones);
  const std::string sesiones = inst.raiz() + "/data/sesiones.dat";
  // Must be in place before the launch; the test ends by checking that the run has removed it.
  prueba::escribe_archivo(sesiones, std::string(100, 'v'));  // left by an earlier run

  auto p = inst.lanza({"SVC", "-d", "-p", "77", "-o", "5", "-H", "9", "-e", "4", "-c", "x"});
  // The signal may only be sent once the loop is running. Sent earlier, it could arrive before the
  // agent is ready and the expected order would not hold.
  ASSERT_TRUE(inst.espera_log(kEnBucle, 20s)) << p->errores() << inst.log();
  p->senal(GetParam());
  // Zero shows that the agent handled the signal and ended by itself; dying from SIGINT would give
  // 128 + 2 = 130.
  ASSERT_EQ(p->espera(20s), 0) << p->errores();

  EXPECT_EQ(p->salida(), "Servicio [ZEVKOR] id [0] port [77] orden [5]\n");
  EXPECT_TRUE(en_orden(p->errores(), {"GENERAL=>PUERTO=[77]\n", "GENERAL=>ORDEN=[5]\n", "GENERAL=>HANDLE=[9]\n",
                                      "::svc\n"}))
      << p->errores();
  const std::string log = inst.log();
  // The window is logged in seconds since midnight: 23:59:59 is 23*3600 + 59*60 + 59 = 86399. The
  // pieces must appear in this order, but other lines may come between them.
  EXPECT_TRUE(en_orden(log, {"LOGGING ON...", "LOGGING OFF...", "PARAMETROS [ZEVKOR] \n", "Iniciando:ZEVKOR\n",
                             "Horario - desde-hasta [0-86399]...", kEnBucle, "Service control stop requested\n",
                             "ERROR: exception -> deteniendo el servicio\n",
                             "\tRControl::handle_events...[stop=1]\n", "Esperando Threads...\n",
                             "Deteniendo to-host queue (0)...\n", "Deteniendo Escuchas ...\n",
                             "Eliminando Escuchas ...\n", "Shutting down\n"}))
      << log;
  // en_orden would accept a repeated line, so the single stop request is checked apart.
  EXPECT_EQ(prueba::cuenta(log, "Service control stop requested"), 1);
  EXPECT_FALSE(prueba::existe(sesiones));
}

// Names each case after its signal number, so SIGINT appears as 2.
INSTANTIATE_TEST_SUITE_P(Tramex, SenalConsola, ::testing::Values(SIGINT, SIGQUIT, SIGHUP, SIGTERM),
                         [](const ::testing::TestParamInfo<int>& i) { return std::to_string(i.param); });

// The log field is the log's base name without ".log", because the service id changes it: "-n3"
// writes to ZEVKOR.3.
struct CasoConsola {
  const char* nombre;
  std::vector<std::string> args;
  const char* salida;
  const char* log;
};

class InicioConsola : public ::testing::TestWithParam<CasoConsola> {};

TEST_P(InicioConsola, RunsInTheForeground) {
  const CasoConsola& k = GetParam();
  Instancia inst(kCfgSinConexiones);
  auto p = inst.lanza(k.args);
  // Waiting on the case's own log also proves that the agent chose the right file name; a wrong
  // one would time out here.
  ASSERT_TRUE(inst.espera_log(kEnBucle, 20s, k.log)) << p->errores();
  p->senal(SIGINT);
  ASSERT_EQ(p->espera(20s), 0) << p->errores();
  EXPECT_EQ(p->salida(), k.salida);
  EXPECT_NE(inst.log(k.log).find("Shutting down\n"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
    Tramex, InicioConsola,
    ::testing::Values(
        // "-d" alone is both the service name and the option.
        CasoConsola{"DebugAlone", {"-d"}, "Servicio [ZEVKOR] id [0] port [0] orden [0]\n", "ZEVKOR"},
        // -s with -d does nothing but run in the console.
        CasoConsola{"StartWithDebug", {"SVC", "-s", "-d"}, "Servicio [ZEVKOR] id [0] port [0] orden [0]\n", "ZEVKOR"},
        CasoConsola{"OptionsBeforeTheName", {"-d", "-n3", "SVC"}, "Servicio [ZEVKOR] id [3] port [0] orden [0]\n",
                    "ZEVKOR.3"}),
    [](const ::testing::TestParamInfo<CasoConsola>& i) { return std::string(i.param.nombre); });

TEST(Consola, EmptyConfigurationRunsThreeConnectionsOfDefaults) {
  // An empty string still creates the configuration file, with nothing in it; nullptr would leave
  // the file out.
  Instancia inst("");
  auto p = inst.lanza({"SVC", "-d"});
  // Without DEBUG only level-0 lines reach the log; the dump is one of them.
  ASSERT_TRUE(inst.espera_log("Iniciando:ZEVKOR\n", 20s)) << p->errores() << inst.log();
  p->senal(SIGINT);
  ASSERT_EQ(p->espera(20s), 0) << p->errores();
  const std::string log = inst.log();
  const std::string h = ZEV_DEFAULT_HOST;
  // The first and last connections are sampled to show that the defaults reach all three, such as
  // target port 5700 for both.
  for (const std::string& linea :
       {std::string("  CONEXIONES=[3] \n "), std::string("  DEBUG=[200] \n "),
        std::string("  STARTTIME=[08:00:00] \n "), std::string("  CONEXION_3=[3] \n "),
        std::string("  IPSOURCE_1=[127.0.0.1] \n "), std::string("  PORTSOURCE_1=[0] \n "),
        std::string("  PORTTARGET_1=[5700] \n "), std::string("  PORTTARGET_3=[5700] \n "),
        std::string("  ROLINTERNO_3=[G] \n "), std::string("  IP_ZEV_1=[" + h + "] \n "),
        std::string("  IP_ZEV_3=[" + h + "] \n ")})
    EXPECT_NE(log.find(linea), std::string::npos) << linea << log;
  EXPECT_EQ(log.find("CONEXION_4"), std::string::npos);
  EXPECT_EQ(log.find("Horario - desde-hasta"), std::string::npos);  // level 10
}

// Connection 1 has its role set to C, while connection 2 has only a source type and so falls back
// to role G. The two buffer sizes are deliberately bad, one too small and one not a number, and
// the agent must replace them and carry on.
TEST(Consola, ConnectionsFollowTheirRoleAndSourceType) {
  Instancia inst(
      "[ZEVKOR]\nDEBUG=10\nSTARTTIME=00:00:00\nENDTIME=23:59:59\nCONEXIONES=2\nROLINTERNO_1=C\nTYPESOURCE_2=1\n"
      "TCP_SNDBUF=1000\nTCP_RCVBUF=abc\n");
  auto p = inst.lanza({"SVC", "-d"});
  // This is the second connection's line, so by the time it shows up both connections have been
  // through role selection.
  ASSERT_TRUE(inst.espera_log("valor tiporol y rol 1, G \n", 20s)) << p->errores() << inst.log();
  p->senal(SIGINT);
  ASSERT_EQ(p->espera(20s), 0) << p->errores();
  const std::string log = inst.log();
  // Connections are logged from index 0, and the role first as its character code: 67 is 'C' and
  // 71 is 'G'.
  EXPECT_TRUE(en_orden(log, {"TCP_SNDBUF menor a 65535 se configura a ese valor para poder continuar",
                             "TCP_RCVBUF no numerico [abc] se configura a 655350", "PARAMETROS [ZEVKOR]",
                             "rolinicio, tiporol ROLINTERNO_1,TYPESOURCE_1, 0, 67\n", "valor tiporol y rol 0, C \n",
                             "rolinicio, tiporol ROLINTERNO_2,TYPESOURCE_2, 1, 71\n", "valor tiporol y rol 1, G \n",
                             "Shutting down\n"}))
      << log;
  EXPECT_EQ(log.find("ROLINTERNO_3"), std::string::npos);
}

std::string hhmmss(int s) {
  // Wraps past midnight: at 23:00:00, two hours later is 82800 + 7200 = 90000, which becomes 3600,
  // or 01:00:00. Adding a day before the second modulo keeps negative values in range too.
  s = ((s % 86400) + 86400) % 86400;
  char b[16];
  std::snprintf(b, sizeof b, "%02d:%02d:%02d", s / 3600, s / 60 % 60, s % 60);
  return b;
}

// Late in the day the window itself crosses midnight: at 21:30 it runs from 23:30 to 00:30, so the
// end is smaller than the start and the agent must still see the present as outside.
TEST(Consola, OutsideTheWindowSleepsAndStillStopsPromptly) {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  const int ahora = tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
  // A window of one hour opening two hours from now never holds now.
  const std::string cfg = "[ZEVKOR]\nDEBUG=10\nSTARTTIME=" + hhmmss(ahora + 7200) + "\nENDTIME=" +
                          hhmmss(ahora + 10800) + "\n";
  Instancia inst(cfg.c_str());
  auto p = inst.lanza({"SVC", "-d"});
  ASSERT_TRUE(inst.espera_log("Fuera del horario a dormir ", 20s)) << p->errores() << inst.log();
  p->senal(SIGINT);
  // The limit is far below the 20 seconds used elsewhere, because what is tested is that the stop
  // request interrupts the sleep instead of waiting for it to run out.
  ASSERT_EQ(p->espera(2s), 0) << "the sleep did not end on the stop request\n" << inst.log();
  const std::string log = inst.log();
  EXPECT_TRUE(en_orden(log, {"Fuera del horario a dormir ", "Service control stop requested\n", "Shutting down\n"}));
  // The stop came before the connections were built: none was.
  EXPECT_EQ(log.find("rolinicio"), std::string::npos);
}

}  // namespace
