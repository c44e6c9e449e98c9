// The real agent between the project's two simulators, all three as
// processes: hostsim plays the central host, clientsim the local client
// application. clientsim checks that every echoed record came back once, in
// order and intact; hostsim's summary tells what reached the host and whether
// anything it received was malformed (a bad length, a block that does not
// open). The agent's metrics endpoint is on: after the run it must count
// exactly the records that went each way.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comun/fixture_relay.h"
#include "comun/proceso.h"

namespace relay_prueba {
namespace {

struct CasoSimuladores {
  const char* nombre;
  const char* rol;
  std::vector<std::string> args_host;     // added to --port 0
  std::vector<std::string> args_cliente;  // added to --port, --count, --size
  int registros;
  int tamano;
  int tipo_al_host;         // type of the blocks the host receives (0: records only)
  bool bloques_al_cliente;  // the client receives blocks (it expands them)
};

std::ostream& operator<<(std::ostream& o, const CasoSimuladores& c) { return o << c.nombre; }

std::string lee_archivo(const std::string& ruta) {
  std::ifstream f(ruta);
  return std::string((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
}

class SimuladoresTest : public ::testing::TestWithParam<CasoSimuladores> {
 protected:
  void SetUp() override {
    char plantilla[] = "/tmp/relay-sim-stats-XXXXXX";
    const int fd = mkstemp(plantilla);
    if (fd >= 0) ::close(fd);
    archivo_stats_ = plantilla;
  }

  void TearDown() override {
    if (agente_ && HasFailure()) {
      std::string l = agente_->log();
      if (l.size() > 20000) l = l.substr(l.size() - 20000);
      std::fprintf(stderr, "---- tail of the agent's log (%s)\n%s\n", agente_->raiz().c_str(), l.c_str());
    }
    if (host_ && HasFailure()) {
      std::string t = host_->todo();
      if (t.size() > 5000) t = t.substr(t.size() - 5000);
      std::fprintf(stderr, "---- hostsim's output\n%s\n", t.c_str());
    }
    std::remove(archivo_stats_.c_str());
  }

  // Starts hostsim and the agent in front of it; waits for the agent's
  // listener.
  ::testing::AssertionResult arranca(const CasoSimuladores& caso) {
    // -v: hostsim prints every unit it receives (the test reads the block
    // types from it).
    std::vector<std::string> a = {HOSTSIM_BIN, "--port", "0", "--stats-file", archivo_stats_, "-v"};
    a.insert(a.end(), caso.args_host.begin(), caso.args_host.end());
    host_.reset(new prueba::Proceso(a));
    const std::string l = host_->espera_linea("LISTENING", 5000);
    if (l.empty()) return ::testing::AssertionFailure() << "hostsim did not start: " << host_->todo();
    const int puerto_host = std::atoi(l.c_str() + l.find("LISTENING") + 10);
    puerto_host_ = puerto_host;
    puerto_local_ = puerto_libre();
    puerto_metricas_ = puerto_libre();
    agente_.reset(new Instancia({{"STARTTIME", "00:00:00"},
                                 {"ENDTIME", "23:59:59"},
                                 {"CONEXIONES", "1"},
                                 {"PORTSOURCE_1", std::to_string(puerto_local_)},
                                 {"IP_ZEV_1", "127.0.0.1"},
                                 {"PORTTARGET_1", std::to_string(puerto_host)},
                                 {"TMAX", "100"},
                                 {"DEBUG", "10"},
                                 {"METRICAS", std::to_string(puerto_metricas_)},
                                 {"ROL", caso.rol}}));
    if (!agente_->arranca()) return ::testing::AssertionFailure() << "the agent did not start";
    // At DEBUG=10 the reactor's start is the last line before serving.
    if (!agente_->espera_log("RControl::handle_events", 15000)) return ::testing::AssertionFailure() << "no listener";
    return ::testing::AssertionSuccess();
  }

  // Stops the agent, then hostsim (which writes its summary on exit); the
  // summary line.
  std::string termina() {
    agente_->detiene();
    const std::string err = agente_->informe_sanitizer();
    EXPECT_TRUE(err.empty()) << "the agent's standard error: " << err;
    host_->senal(SIGINT);
    EXPECT_GE(host_->espera_fin(10000), 0) << "hostsim did not end";
    return lee_archivo(archivo_stats_);
  }

  std::unique_ptr<prueba::Proceso> host_;
  std::unique_ptr<Instancia> agente_;
  int puerto_local_ = 0;
  int puerto_metricas_ = 0;
  int puerto_host_ = 0;
  std::string archivo_stats_;
};

TEST_P(SimuladoresTest, CadaRegistroVaAlHostYVuelveUnaVezEnOrdenEIntacto) {
  const CasoSimuladores& caso = GetParam();
  ASSERT_TRUE(arranca(caso));

  std::vector<std::string> a = {CLIENTSIM_BIN, "--port", std::to_string(puerto_local_), "--count",
                                std::to_string(caso.registros), "--size", std::to_string(caso.tamano),
                                "--wait-ms", "8000"};
  a.insert(a.end(), caso.args_cliente.begin(), caso.args_cliente.end());
  prueba::Proceso cliente(a);
  // hostsim's output is drained meanwhile so that it never blocks on a full
  // pipe.
  int estado = -1;
  for (int ms = 0; ms < 30000 && (estado = cliente.espera_fin(50)) == -1; ms += 50) host_->todo();
  const std::string salida = cliente.todo();
  const size_t i = salida.find("RESUMEN");
  const std::string r = i == std::string::npos ? salida : salida.substr(i, salida.find('\n', i) - i);
  EXPECT_EQ(estado, 0) << salida.substr(0, 4000);
  EXPECT_EQ(prueba::campo(r, "unicos"), caso.registros) << r;
  EXPECT_EQ(prueba::campo(r, "errores"), 0) << r;
  if (caso.bloques_al_cliente)
    EXPECT_GT(prueba::campo(r, "bloques"), 0) << r;
  else
    EXPECT_EQ(prueba::campo(r, "bloques"), 0) << r;

  // The endpoint, scraped while the agent still runs.
  const std::string metricas = http_get(puerto_metricas_, "/metrics");
  const auto muestra = [&metricas](const std::string& s) { return muestra_prometheus(metricas, s); };
  EXPECT_EQ(muestra("tramex_registros_total{conexion=\"1\",sentido=\"al_host\"}"), caso.registros) << metricas;
  EXPECT_EQ(muestra("tramex_registros_total{conexion=\"1\",sentido=\"del_host\"}"), caso.registros) << metricas;
  EXPECT_EQ(muestra("tramex_sesiones_abiertas_total{conexion=\"1\"}"), 1) << metricas;
  EXPECT_GE(muestra("tramex_host_conexiones_total{conexion=\"1\"}"), 1) << metricas;
  // The address of the last link: the listener's host check after the
  // session may already have taken the next configured address (IP_ZEV_n,
  // all of them this host here).
  const std::string antes = "\ntramex_host_direccion_en_uso{conexion=\"1\",direccion=\"127.0.0.1\",indice=\"";
  const std::string despues = "\",puerto=\"" + std::to_string(puerto_host_) + "\"} 1\n";
  const size_t en_uso = metricas.find(antes);
  EXPECT_TRUE(en_uso != std::string::npos &&
              metricas.compare(en_uso + antes.size() + 1, despues.size(), despues) == 0 &&
              std::string("123").find(metricas[en_uso + antes.size()]) != std::string::npos)
      << metricas;
  // Bytes each way (compressed blocks may be smaller than the records).
  EXPECT_GT(muestra("tramex_bytes_total{conexion=\"1\",sentido=\"al_host\"}"), 0) << metricas;
  EXPECT_GT(muestra("tramex_bytes_total{conexion=\"1\",sentido=\"del_host\"}"), 0) << metricas;
  if (caso.tipo_al_host != 0) {
    EXPECT_GT(muestra("tramex_bloques_total{conexion=\"1\",sentido=\"al_host\"}"), 0) << metricas;
    EXPECT_GT(muestra("tramex_bytes_bloques_total{conexion=\"1\",forma=\"plano\",sentido=\"al_host\"}"), 0)
        << metricas;
  }

  const std::string stats = termina();
  ASSERT_NE(stats.find("RESUMEN"), std::string::npos) << "no summary in " << archivo_stats_ << ": " << stats;
  EXPECT_EQ(prueba::campo(stats, "errores"), 0) << stats;
  EXPECT_EQ(prueba::campo(stats, "registros"), caso.registros) << stats;
  EXPECT_EQ(prueba::campo(stats, "presentaciones"), 1) << stats;
  const std::string recibido = host_->todo();
  if (caso.tipo_al_host == 0) {
    EXPECT_EQ(prueba::campo(stats, "bloques"), 0) << stats;
  } else {
    EXPECT_GT(prueba::campo(stats, "bloques"), 0) << stats;
    // Every block is of the case's type.
    const std::string otro = "BLOQUE tipo=" + std::to_string(3 - caso.tipo_al_host);
    EXPECT_NE(recibido.find("BLOQUE tipo=" + std::to_string(caso.tipo_al_host)), std::string::npos);
    EXPECT_EQ(recibido.find(otro), std::string::npos) << "the host received a block of another type";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, SimuladoresTest,
    ::testing::Values(
        // Records one by one until the reply, then compressed blocks (type 1).
        CasoSimuladores{"MCAS_bloques_comprimidos", "MCAS", {"--echo", "record", "--cipher", "N"}, {}, 2000, 100,
                        1, false},
        // Incompressible records after an S reply: enciphered blocks (type 2),
        // none longer than the 9999-byte limit.
        CasoSimuladores{"MCAS_bloques_cifrados", "MCAS", {"--cipher", "S"}, {"--random"}, 3000, 100, 2, false},
        // The host's records reach the client gathered into blocks.
        CasoSimuladores{"MCNG_agrega_hacia_el_cliente", "MCNG", {"--echo", "record"}, {"--random", "--cipher", "N"},
                        2000, 100, 0, true},
        // The host's enciphered type-3 blocks reach the client as plain records.
        CasoSimuladores{"NGMC_descifra_hacia_el_cliente",
                        "NGMC",
                        {"--echo", "block3", "--cipher", "S", "--date", "250102"},
                        {"--date", "250102"},
                        2000,
                        100,
                        0,
                        false}),
    [](const ::testing::TestParamInfo<CasoSimuladores>& i) { return std::string(i.param.nombre); });

}  // namespace
}  // namespace relay_prueba
