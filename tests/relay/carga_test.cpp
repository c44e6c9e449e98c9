// Two configured connections of one agent, one of them stalled by a peer
// that stops reading: only a queue that stays full for TIME_QUEUE seconds,
// or a send that times out, ends that session, and the other connection's
// session goes on. (A single session under load is tested in process:
// tests/sesion/carga_test.cpp.)
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "relay/base_relay.h"

namespace relay_prueba {
namespace {

// Small queues and socket buffers, so that a burst fills them at once; quiet
// log, so that the log itself does not pace the relay.
std::map<std::string, std::string> ajustes_carga(const std::string& rol, int time_queue) {
  return {{"ROL", rol},
          {"DEBUG", "5"},
          {"TIME_QUEUE", std::to_string(time_queue)},
          {"HOST_QUEUE_BUFFER_HIGH", "16384"},
          {"HOST_QUEUE_BUFFER_LOW", "16384"},
          {"TCP_SNDBUF", "65536"},
          {"TCP_RCVBUF", "65536"},
          {"TMAX", "20"}};
}

// The host connection whose presentation names `agente_id` (-1 when none
// within `ms`).
int conexion_de(const HostFalso& h, const std::string& agente_id, int ms) {
  int encontrada = -1;
  espera(
      [&] {
        for (int i = 0; i < h.conexiones(); ++i) {
          const std::vector<Bytes> us = h.unidades(i);
          if (!us.empty() && a_ascii(us[0]).substr(4, 4) == agente_id) encontrada = i;
        }
        return encontrada >= 0;
      },
      ms);
  return encontrada;
}

constexpr size_t RAFAGA = 100000;  // 10 MB: hundreds of times the water mark

// Two configured connections to the same host, one client on each: `lento`
// (the session a test stalls) and `otro` (the session that must go on).
class DosClientesTest : public RelayTest {
 protected:
  void arranca_dos(std::map<std::string, std::string> ajustes) {
    host.reset(new HostFalso());
    host->set_respuesta('N');
    const int puerto_2 = puerto_libre();
    ajustes["CONEXIONES"] = "2";
    ajustes["PORTSOURCE_2"] = std::to_string(puerto_2);
    ajustes["PORTTARGET_2"] = std::to_string(host->puerto());
    ASSERT_NO_FATAL_FAILURE(arranca(ajustes));
    ASSERT_TRUE(lento.conecta(puerto_local, 15000));
    lento.envia(registro("AB12", "PRIMER-REGISTRO", 40));
    h_lento = conexion_de(*host, "AB12", 10000);
    ASSERT_GE(h_lento, 0);
    ASSERT_TRUE(otro.conecta(puerto_2, 15000));
    otro.envia(registro("CD34", "PRIMER-REGISTRO", 40));
    h_otro = conexion_de(*host, "CD34", 10000);
    ASSERT_GE(h_otro, 0);
    ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000, 2));
  }

  // The other session still works both ways.
  void otra_sesion_sigue() {
    const Bytes ida = registro("CD34", "IDA", 50);
    otro.envia(ida);
    ASSERT_TRUE(
        espera([&] { return !host->registros(h_otro).empty() && host->registros(h_otro).back() == ida; }, 10000));
    const Bytes vuelta = registro("CD34", "VUELTA", 50);
    host->envia(h_otro, vuelta);
    ASSERT_TRUE(otro.espera_bytes(vuelta.size(), 10000));
    EXPECT_EQ(otro.unidades().back(), vuelta);
  }

  ClienteLocal lento;
  ClienteLocal otro;
  int h_lento = -1;
  int h_otro = -1;
};

// A client that never reads again: once its queue has stayed full for
// TIME_QUEUE seconds its session ends with the log line, and another
// client's session goes on carrying data both ways.
TEST_F(DosClientesTest, ClienteQueNoLeeTerminaSoloSuSesion) {
  ASSERT_NO_FATAL_FAILURE(arranca_dos(ajustes_carga("NGMC", 2)));

  Bytes flujo;
  rafaga(RAFAGA, &flujo, 3);
  lento.pausa_lectura(true);
  const auto inicio = std::chrono::steady_clock::now();
  EnvioEnHilo envio([&] { host->envia(h_lento, flujo); }, [&] { host->cierra(h_lento); });
  ASSERT_TRUE(agente->espera_log("ERROR ENCOLANDO DATOS PARA LOCAL", 30000)) << "the session never ended";
  const auto fin = std::chrono::steady_clock::now();
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(fin - inicio).count(), 2000)
      << "ended before its queue had been full for TIME_QUEUE seconds";
  EXPECT_TRUE(host->espera_cierre(h_lento, 15000)) << "the host connection of the dead session stays open";
  envio.termina();

  ASSERT_NO_FATAL_FAILURE(otra_sesion_sigue());
  EXPECT_FALSE(host->cerrada(h_otro));
  EXPECT_TRUE(agente->vivo());
}

class HostQueNoLeeTest : public DosClientesTest, public ::testing::WithParamInterface<const char*> {};

// A host that never reads again: the agent's sends to it time out after
// TIMEOUT seconds and that session ends with its line, its client's
// connection closed, while another client's session goes on carrying data
// both ways. What reached the host before is whole, in order, never twice.
TEST_P(HostQueNoLeeTest, EnvioVenceYSoloEsaSesionTermina) {
  std::map<std::string, std::string> ajustes = ajustes_carga(GetParam(), 30);
  ajustes["TIMEOUT"] = "1";
  ASSERT_NO_FATAL_FAILURE(arranca_dos(ajustes));

  Bytes flujo;
  std::vector<Bytes> rs = rafaga(RAFAGA, &flujo, 13);
  rs.insert(rs.begin(), registro("AB12", "PRIMER-REGISTRO", 40));
  host->pausa_lectura(h_lento, true);
  {
    EnvioEnHilo envio([&] { lento.envia(flujo); }, [&] { lento.corta(); });
    ASSERT_TRUE(agente->espera_log("ERROR enviando a HOST Puerto Remoto", 30000)) << "the send never timed out";
    EXPECT_TRUE(lento.espera_cierre(15000)) << "the client of the dead session stays connected";
  }
  EXPECT_EQ(agente->cuenta_log("ERROR enviando a HOST Puerto Remoto"), 1);

  ASSERT_NO_FATAL_FAILURE(otra_sesion_sigue());
  EXPECT_TRUE(agente->vivo());

  // The stalled host reads again: it finds whole units, in order, once.
  host->pausa_lectura(h_lento, false);
  ASSERT_TRUE(host->espera_cierre(h_lento, 10000));
  bool ok = false;
  const std::vector<Bytes> vistos = host->registros(h_lento, &ok);
  EXPECT_TRUE(ok);
  ASSERT_LE(vistos.size(), rs.size());
  EXPECT_EQ(diferencia(std::vector<Bytes>(rs.begin(), rs.begin() + static_cast<long>(vistos.size())), vistos), "");
}

INSTANTIATE_TEST_SUITE_P(Roles, HostQueNoLeeTest, ::testing::Values("NGMC", "MCAS"));

}  // namespace
}  // namespace relay_prueba
