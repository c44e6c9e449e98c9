// The agent process while its session cannot reach the host: the local
// reader's polling costs almost no CPU time. (The aggregation itself is
// tested in process: tests/sesion/bloques_test.cpp.)
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "relay/base_relay.h"

namespace relay_prueba {
namespace {

class AgregacionTest : public RelayTest {};

// With the host link down the local reader polls gently: a client connected
// for five seconds while the session writer cannot reach the host costs
// almost no CPU time.
TEST_F(AgregacionTest, SinEnlaceElLectorNoConsumeCpu) {
  arranca_con_respuesta({});
  // The listener watcher's check is accepted before the host stops (the
  // agent opens its listener once the connect completes, which can be
  // before the host's accept has run).
  ASSERT_TRUE(host->espera_conexiones(1, 10000));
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
