// Sustained load against a peer that stops reading for a while: a full queue
// slows the other side down through TCP instead of ending the session, and
// only a queue that stays full for TIME_QUEUE seconds ends it.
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

// `n` incompressible 100-byte records numbered from 0, and their stream.
std::vector<Bytes> rafaga(size_t n, Bytes* flujo, uint32_t semilla) {
  std::vector<Bytes> v;
  v.reserve(n);
  for (size_t i = 0; i < n; ++i) {
    v.push_back(registro_aleatorio("AB12", static_cast<uint32_t>(i), 100, semilla));
    if (flujo) *flujo += v.back();
  }
  return v;
}

// Where the first difference lies ("" when the two are equal), short enough
// for a failure message.
std::string diferencia(const std::vector<Bytes>& esperado, const std::vector<Bytes>& visto) {
  for (size_t i = 0; i < esperado.size() && i < visto.size(); ++i)
    if (esperado[i] != visto[i]) return "first difference at record " + std::to_string(i);
  if (esperado.size() != visto.size())
    return "expected " + std::to_string(esperado.size()) + " records, got " + std::to_string(visto.size());
  return "";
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
constexpr int PAUSA_MS = 2000;     // shorter than TIME_QUEUE

class CargaTest : public RelayTest, public ::testing::WithParamInterface<const char*> {};

// The host sends a burst while the client does not read for two seconds,
// then the client reads on: every record arrives once and in order, nothing
// ends the session, and the session still carries data both ways.
TEST_P(CargaTest, ClienteQuePausaFrenaAlHost) {
  host.reset(new HostFalso());
  host->set_respuesta('N');
  arranca(ajustes_carga(GetParam(), 5));
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));

  Bytes flujo;
  const std::vector<Bytes> rs = rafaga(RAFAGA, &flujo, 7);
  c.pausa_lectura(true);
  EnvioEnHilo envio([&] { host->envia(1, flujo); }, [&] { host->cierra(1); });
  std::this_thread::sleep_for(std::chrono::milliseconds(PAUSA_MS));
  c.pausa_lectura(false);
  envio.termina();

  bool ok = false;
  std::vector<Bytes> vistos;
  espera(
      [&] {
        vistos.clear();
        for (const auto& u : c.unidades()) {
          if (tipo_bloque(u) == 0) {
            vistos.push_back(u);
            continue;
          }
          bool b = false;
          for (auto& r : abre_bloque(u, Bytes(), &b)) vistos.push_back(r);
        }
        ok = vistos.size() >= rs.size();
        return ok;
      },
      60000);
  EXPECT_EQ(diferencia(rs, vistos), "");
  EXPECT_EQ(agente->cuenta_log("ERROR ENCOLANDO"), 0);
  EXPECT_FALSE(c.cerrada());
  EXPECT_FALSE(host->cerrada(1));

  // Still in session both ways.
  const Bytes otro = registro("AB12", "DESPUES", 60);
  c.envia(otro);
  ASSERT_TRUE(espera([&] { return host->registros(1).size() >= 1 && host->registros(1).back() == otro; }, 10000));
  const size_t antes = c.recibido().size();
  host->envia(1, otro);
  ASSERT_TRUE(c.espera_bytes(antes + otro.size(), 10000));
}

// The converse: the host does not read for two seconds while the client
// sends a burst; the client is slowed down and every record reaches the host
// once and in order (as records, or inside blocks in the aggregating role).
TEST_P(CargaTest, HostQuePausaFrenaAlCliente) {
  host.reset(new HostFalso());
  host->set_respuesta('N');
  arranca(ajustes_carga(GetParam(), 5));
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));

  Bytes flujo;
  const std::vector<Bytes> rs = rafaga(RAFAGA, &flujo, 11);
  host->pausa_lectura(1, true);
  EnvioEnHilo envio([&] { c.envia(flujo); }, [&] { c.corta(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(PAUSA_MS));
  host->pausa_lectura(1, false);
  envio.termina();

  std::vector<Bytes> vistos;
  bool abiertos = true;
  espera(
      [&] {
        vistos = host->registros(1, &abiertos);
        return vistos.size() >= rs.size() + 1;
      },
      60000);
  ASSERT_TRUE(abiertos);
  ASSERT_FALSE(vistos.empty());
  EXPECT_EQ(vistos.front(), primer);
  vistos.erase(vistos.begin());
  EXPECT_EQ(diferencia(rs, vistos), "");
  EXPECT_EQ(agente->cuenta_log("ERROR ENCOLANDO"), 0);
  EXPECT_FALSE(host->cerrada(1));
  EXPECT_FALSE(c.cerrada());
}

INSTANTIATE_TEST_SUITE_P(Roles, CargaTest, ::testing::Values("NGMC", "MCAS"));

// A role and the direction of a stream whose receiver pauses again and again.
struct CasoPausas {
  const char* rol;
  bool hacia_cliente;  // host -> client (else client -> host)
};

class PausasTest : public RelayTest, public ::testing::WithParamInterface<CasoPausas> {};

// A stream in paced chunks while its receiver stops reading for a moment
// several times: the agent keeps switching between writing at once (an idle
// link) and queueing (full socket buffers, cut units), and every record still
// arrives once and in order, with the session up both ways.
TEST_P(PausasTest, CadaRegistroUnaVezYEnOrden) {
  const CasoPausas caso = GetParam();
  host.reset(new HostFalso());
  host->set_respuesta('N');
  arranca(ajustes_carga(caso.rol, 5));
  ClienteLocal c;
  c.buffer_chico();
  abre_sesion(c);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));

  constexpr size_t TROZOS = 100;
  constexpr size_t POR_TROZO = 300;  // 30 KB, about half a socket buffer
  // After the numbering the records carry bytes 0x02: the rest of a record
  // cut by a partial send then looks like a block of type 2 where it starts,
  // and must still reach the peer as plain bytes.
  std::vector<Bytes> rs = rafaga(TROZOS * POR_TROZO, nullptr, 17);
  Bytes flujo;
  for (Bytes& r : rs) {
    std::fill(r.begin() + 16, r.end(), '\x02');
    flujo += r;
  }
  auto pausa = [&](bool p) {
    if (caso.hacia_cliente)
      c.pausa_lectura(p);
    else
      host->pausa_lectura(1, p);
  };
  {
    EnvioEnHilo envio(
        [&] {
          const size_t largo = POR_TROZO * 100;
          for (size_t t = 0; t < TROZOS; ++t) {
            const Bytes trozo = flujo.substr(t * largo, largo);
            if (caso.hacia_cliente)
              host->envia(1, trozo);
            else
              c.envia(trozo);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
          }
        },
        [&] {
          host->cierra(1);
          c.corta();
        });
    for (int i = 0; i < 6; ++i) {
      pausa(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      pausa(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    envio.termina();
  }

  bool ok = false;
  std::vector<Bytes> vistos;
  espera(
      [&] {
        if (caso.hacia_cliente) {
          vistos = registros_de(c.recibido(), Bytes(), &ok);
        } else {
          vistos = host->registros(1, &ok);
          if (!vistos.empty() && vistos.front() == primer) vistos.erase(vistos.begin());
        }
        return vistos.size() >= rs.size();
      },
      60000);
  EXPECT_TRUE(ok) << "a unit arrived cut or a block did not open";
  EXPECT_EQ(diferencia(rs, vistos), "");
  for (const char* linea : {"ERROR ENCOLANDO", "ERROR ENVIANDO", "ERROR enviando", "DESCONECTANDO"})
    EXPECT_EQ(agente->cuenta_log(linea), 0) << linea;
  EXPECT_FALSE(c.cerrada());
  EXPECT_FALSE(host->cerrada(1));
  ASSERT_NO_FATAL_FAILURE(ida_y_vuelta(c, 1));
}

INSTANTIATE_TEST_SUITE_P(Sentidos, PausasTest,
                         ::testing::Values(CasoPausas{"NGMC", true}, CasoPausas{"NGMC", false},
                                           CasoPausas{"MCAS", false}),
                         [](const ::testing::TestParamInfo<CasoPausas>& i) {
                           return std::string(i.param.rol) + (i.param.hacia_cliente ? "_hacia_cliente" : "_hacia_host");
                         });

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
