// "MCAS" aggregation towards the host: MMAX and TMAX bounds, records carried
// over a block boundary, and blocks that never exceed four length digits.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "relay/base_relay.h"

namespace relay_prueba {
namespace {

class AgregacionTest : public RelayTest {};

// Ten 150-byte records arriving together with MMAX = 1000: the first block
// takes six (900 bytes), the other four are carried; the client then stays
// silent and the carried records still leave within TMAX (plus a margin).
TEST_F(AgregacionTest, UnidadesArrastradasSalenDentroDeTmax) {
  host.reset(new HostFalso());
  host->set_respuesta('N');
  arranca({{"ROL", "MCAS"}, {"MMAX", "1000"}, {"TMAX", "300"}});
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));
  ASSERT_TRUE(host->espera_unidades(1, 2, 5000));  // presentation + first record

  std::vector<Bytes> diez;
  Bytes lote;
  for (int i = 0; i < 10; ++i) {
    diez.push_back(registro("AB12", "R" + std::to_string(i), 150));
    lote += diez.back();
  }
  const auto t0 = std::chrono::steady_clock::now();
  c.envia(lote);
  ASSERT_TRUE(espera([&] { return host->registros(1).size() >= 11; }, 300 + 1500)) << "carried records stuck";
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(ms, 300 + 1500);

  std::vector<Bytes> us = host->unidades(1);
  ASSERT_GE(us.size(), 4u);
  bool ok = false;
  size_t crudo = 0;
  std::vector<Bytes> b1 = abre_bloque(us[2], Bytes(), &ok, &crudo);
  ASSERT_TRUE(ok);
  EXPECT_EQ(b1.size(), 6u);
  EXPECT_EQ(crudo, 900u);
  for (size_t i = 2; i < us.size(); ++i) {
    ASSERT_EQ(tipo_bloque(us[i]), 1);
    abre_bloque(us[i], Bytes(), &ok, &crudo);
    EXPECT_TRUE(ok);
    EXPECT_LE(crudo, 1000u) << "block over MMAX";
  }
  std::vector<Bytes> todos = host->registros(1, &ok);
  ASSERT_EQ(todos.size(), 11u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(todos[1 + i], diez[i]) << i;
}

// Incompressible records streamed fast with the default MMAX: every block
// the host receives has a valid length (at most 9999), opens, and the
// records arrive complete, once and in order. The split is logged.
TEST_F(AgregacionTest, BloquesNuncaSuperanCuatroDigitos) {
  host.reset(new HostFalso());
  host->set_respuesta('S', "0000000077", "250607");
  arranca({{"ROL", "MCAS"}, {"TMAX", "100"}, {"DEBUG", "0"}});
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));
  ASSERT_TRUE(host->espera_unidades(1, 2, 5000));

  const int n = 3000;
  std::vector<Bytes> enviados;
  Bytes lote;
  for (int i = 0; i < n; ++i) {
    enviados.push_back(registro_aleatorio("AB12", static_cast<uint32_t>(i), 100, 7));
    lote += enviados.back();
    if (lote.size() > 60000) {
      c.envia(lote);
      lote.clear();
    }
  }
  c.envia(lote);
  ASSERT_TRUE(espera([&] { return host->registros(1).size() >= 1 + static_cast<size_t>(n); }, 20000));
  std::vector<Bytes> us = host->unidades(1);
  for (size_t i = 2; i < us.size(); ++i) {
    ASSERT_EQ(tipo_bloque(us[i]), 2) << i;
    int total = 0;
    for (int d = 0; d < 4; ++d) total = total * 10 + (static_cast<unsigned char>(us[i][d]) - 0xF0);
    EXPECT_EQ(static_cast<size_t>(total), us[i].size());
    EXPECT_LE(us[i].size(), 9999u);
  }
  bool ok = false;
  std::vector<Bytes> todos = host->registros(1, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(todos.size(), 1u + n);
  for (int i = 0; i < n; ++i) ASSERT_EQ(todos[1 + static_cast<size_t>(i)], enviados[static_cast<size_t>(i)]) << i;
  EXPECT_GE(agente->cuenta_log("dividido en"), 1);
}

// With the host link down the local reader polls gently: a client connected
// for five seconds while the session writer cannot reach the host costs
// almost no CPU time.
TEST_F(AgregacionTest, SinEnlaceElLectorNoConsumeCpu) {
  host.reset(new HostFalso());
  host->set_respuesta('N');
  arranca({});
  // The host stops accepting: its backlog fills and the session's connect
  // hangs while the client is already connected to the agent.
  llena_backlog_host();
  ClienteLocal c;
  ASSERT_TRUE(c.conecta(puerto_local, 10000));
  c.envia(registro("AB12", "ESPERA", 40));
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  const long antes = agente->tiempo_cpu();
  std::this_thread::sleep_for(std::chrono::seconds(5));
  const long despues = agente->tiempo_cpu();
  const long hz = sysconf(_SC_CLK_TCK);
  EXPECT_LT(despues - antes, hz / 2) << "CPU ticks used while waiting: " << (despues - antes);
  EXPECT_EQ(host->conexiones(), 1);
  libera_backlog_host();
}

}  // namespace
}  // namespace relay_prueba
