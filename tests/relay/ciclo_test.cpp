// The life of sessions and connections: heartbeats on idle, either side
// leaving, host address rotation, a second client, a stop in mid-session.
#include <chrono>
#include <string>
#include <thread>

#include "relay/base_relay.h"

namespace relay_prueba {
namespace {

class CicloTest : public RelayTest {};

// TEST = 1: after 15 idle seconds the session writer sends a heartbeat.
TEST_F(CicloTest, LatidoTrasReposo) {
  arranca_con_respuesta({{"TEST", "1"}});
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(host->espera_unidades(1, 2, 5000));
  const auto t0 = std::chrono::steady_clock::now();
  ASSERT_TRUE(host->espera_unidades(1, 3, 20000));
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(host->unidades(1).back(), latido());
  EXPECT_GE(s, 13);
}

// TEST = 1 while the client keeps sending a record every 300 ms for longer
// than the heartbeat interval: records that go straight to the host count as
// traffic, so no heartbeat goes while they flow; once they stop, the
// heartbeat follows an interval after the last record.
TEST_F(CicloTest, SinLatidoMientrasHayDatos) {
  arranca_con_respuesta({{"TEST", "1"}, {"DEBUG", "5"}});
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));
  const auto inicio = std::chrono::steady_clock::now();
  int enviados = 0;
  while (std::chrono::steady_clock::now() - inicio < std::chrono::seconds(20)) {
    c.envia(registro("AB12", "FLUJO-" + std::to_string(enviados++), 60));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
  ASSERT_TRUE(espera([&] { return host->registros(1).size() == static_cast<size_t>(enviados) + 1; }, 5000))
      << agente->log();
  const auto fin_flujo = std::chrono::steady_clock::now();
  const size_t unidades = host->unidades(1).size();
  for (const Bytes& u : host->unidades(1)) ASSERT_NE(u, latido()) << "a heartbeat went while records flowed";

  ASSERT_TRUE(host->espera_unidades(1, unidades + 1, 25000)) << "no heartbeat after the stream";
  const auto s =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - fin_flujo).count();
  EXPECT_EQ(host->unidades(1).back(), latido());
  EXPECT_GE(s, 12);
}

// The client leaves: the host session is closed; the listener reopens after
// a new connectivity check and the next client gets a session of its own.
// The host leaves: the client's connection is closed.
TEST_F(CicloTest, ClienteSeVaYOtroEsAtendidoLuegoElHostCierra) {
  arranca_con_respuesta({});
  {
    ClienteLocal c;
    abre_sesion(c);
    ASSERT_TRUE(host->espera_unidades(1, 2, 5000));
    c.cierra();
    ASSERT_TRUE(host->espera_cierre(1, 10000)) << "host session still open after the client left";
  }
  ASSERT_TRUE(agente->espera_log("descuenta CA 1", 5000));

  ClienteLocal c2;
  ASSERT_TRUE(espera(
      [&] {
        if (host->conexiones() < 3) return false;
        return true;
      },
      15000))
      << "no new connectivity check";
  ASSERT_TRUE(c2.conecta(puerto_local, 15000));
  const Bytes r = registro("CD34", "SEGUNDO-CLIENTE", 40);
  c2.envia(r);
  ASSERT_TRUE(host->espera_conexiones(4, 10000));
  ASSERT_TRUE(host->espera_unidades(3, 2, 10000));
  EXPECT_EQ(a_ascii(host->unidades(3)[0]).substr(4, 4), "CD34");
  EXPECT_EQ(host->unidades(3)[1], r);

  host->cierra(3);
  EXPECT_TRUE(c2.espera_cierre(10000)) << "client still connected after the host left";
}

// A second client that arrives while the first one's session is being
// built (its host connect still pending) is refused cleanly: accepted and
// closed at once, never half-served; the first session then goes on.
TEST_F(CicloTest, SegundoClienteRechazado) {
  arranca_con_respuesta({});
  llena_backlog_host();
  ClienteLocal a, b;
  ASSERT_TRUE(a.conecta(puerto_local, 10000));
  a.envia(registro("AB12", "PRIMERO", 40));
  ASSERT_TRUE(agente->espera_log("incrementa CA 1", 5000));
  ASSERT_TRUE(b.conecta(puerto_local, 5000));
  b.envia(registro("EF56", "SEGUNDO", 40));
  EXPECT_TRUE(b.espera_cierre(5000));
  EXPECT_TRUE(agente->espera_log("rechazado", 2000));
  EXPECT_TRUE(b.recibido().empty());

  libera_backlog_host();
  // The first client's session proceeds once the host accepts again (its
  // connection comes after the three that filled the backlog).
  ASSERT_TRUE(espera(
      [&] {
        for (int i = 1; i < host->conexiones(); ++i)
          if (host->unidades(i).size() >= 2) return true;
        return false;
      },
      20000));
  EXPECT_FALSE(a.cerrada());
  EXPECT_EQ(agente->cuenta_log("incrementa CA"), 1);
}

// A stop request during a session ends everything in order: both
// connections closed, exit status 0, the shutdown lines in their order.
TEST_F(CicloTest, ParadaDuranteSesion) {
  arranca_con_respuesta({});
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(host->espera_unidades(1, 2, 5000));
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(agente->detiene(20000), 0);
  const auto s = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(s, 15);
  EXPECT_TRUE(host->espera_cierre(1, 2000));
  EXPECT_TRUE(c.espera_cierre(2000));
  const std::string l = agente->log();
  const size_t a = l.find("Deteniendo to-host queue");
  const size_t b = l.find("Deteniendo Escuchas");
  const size_t d = l.find("Shutting down");
  ASSERT_NE(a, std::string::npos);
  ASSERT_NE(b, std::string::npos);
  ASSERT_NE(d, std::string::npos);
  EXPECT_LT(a, b);
  EXPECT_LT(b, d);
  EXPECT_LT(l.find("DESCONECTANDO"), d);
}

class DireccionesTest : public RelayTest {};

// With no host on any address, the listener watcher tries IP_ZEV_1,
// IP_ZEV_2, IP_ZEV_3, IP_ZEV_1, ... TRECONEXION seconds apart.
TEST_F(DireccionesTest, RotaLasTresDirecciones) {
  const int nadie = puerto_libre();
  host.reset(new HostFalso());
  arranca({{"PORTTARGET_1", std::to_string(nadie)},
           {"IP_ZEV_1", "127.0.0.1"},
           {"IP_ZEV_2", "127.0.0.2"},
           {"IP_ZEV_3", "127.0.0.3"},
           {"TRECONEXION", "1"}},
          "127.0.0.1", false);
  ASSERT_TRUE(agente->espera_log("host remoto no responde", 15000, 4));
  const std::string l = agente->log();
  std::vector<std::string> orden;
  for (size_t p = 0;;) {
    size_t p1 = l.find("Ip principal es", p), p2 = l.find("Ip secundaria es", p), p3 = l.find("Ip Tercera es", p);
    size_t m = std::min(p1, std::min(p2, p3));
    if (m == std::string::npos) break;
    orden.push_back(m == p1 ? "1" : m == p2 ? "2" : "3");
    p = m + 1;
  }
  ASSERT_GE(orden.size(), 4u);
  EXPECT_EQ(std::vector<std::string>(orden.begin(), orden.begin() + 4),
            (std::vector<std::string>{"1", "2", "3", "1"}));
  EXPECT_NE(l.find("dir_host=[127.0.0.2:" + std::to_string(nadie) + "]"), std::string::npos);
  EXPECT_NE(l.find("dir_host=[127.0.0.3:" + std::to_string(nadie) + "]"), std::string::npos);
  EXPECT_GE(agente->cuenta_log("para reconexion"), 3);
}

// IP_ZEV_1 has no host, IP_ZEV_2 has one: the connectivity check reaches it
// on the second address and so does the client's session.
TEST_F(DireccionesTest, SesionEnLaSegundaDireccion) {
  host.reset(new HostFalso("127.0.0.2"));
  host->set_respuesta('N');
  arranca({{"IP_ZEV_1", "127.0.0.1"}, {"IP_ZEV_2", "127.0.0.2"}, {"IP_ZEV_3", "127.0.0.1"}}, "127.0.0.2");
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(host->espera_unidades(1, 2, 5000));
  EXPECT_EQ(host->unidades(1)[1], primer);
  EXPECT_FALSE(c.cerrada());
}

}  // namespace
}  // namespace relay_prueba
