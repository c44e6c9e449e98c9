// Host to client: records, blocks of type 1 and 3, heartbeats, in the
// decoding roles ("NGMC") and the aggregating one ("MCNG").
#include "relay/base_relay.h"

namespace relay_prueba {
namespace {

// The records inside what the client received: plain records as they are,
// blocks opened.
std::vector<Bytes> registros_cliente(const ClienteLocal& c, bool* ok, int* bloques) {
  std::vector<Bytes> v;
  *ok = true;
  *bloques = 0;
  for (const auto& u : c.unidades()) {
    if (tipo_bloque(u) == 0) {
      v.push_back(u);
      continue;
    }
    ++*bloques;
    bool b = false;
    for (auto& r : abre_bloque(u, Bytes(), &b)) v.push_back(r);
    *ok = *ok && b && u.size() <= 9999;
  }
  return v;
}

// A role, the agent's DEBUG, and whether the host sends everything in one
// write (so that the agent reads records and blocks together).
struct CasoHaciaCliente {
  const char* rol;
  const char* debug;
  bool una_escritura;
};

class HaciaClienteTest : public RelayTest, public ::testing::WithParamInterface<CasoHaciaCliente> {};

// The records inside what the client received, blocks of type 2 opened with
// `clave`.
std::vector<Bytes> registros_cliente_cifrados(const ClienteLocal& c, const Bytes& clave, bool* ok, int* tipo2) {
  std::vector<Bytes> v;
  *ok = true;
  *tipo2 = 0;
  for (const auto& u : c.unidades()) {
    const int t = tipo_bloque(u);
    if (t == 0) {
      v.push_back(u);
      continue;
    }
    if (t == 2) ++*tipo2;
    bool b = false;
    for (auto& r : abre_bloque(u, t == 2 ? clave : Bytes(), &b)) v.push_back(r);
    *ok = *ok && b;
  }
  return v;
}

// Records, a type-1 block, a heartbeat and a type-3 block from the host:
// decoded into records ("NGMC"), or aggregated into blocks ("MCNG"); either
// way every record reaches the client once and in order and the heartbeat
// never does. Traced, each unit travels on its own inside the agent; untraced
// the records of one read travel together, and the bytes are the same.
TEST_P(HaciaClienteTest, RegistrosYBloquesDelHost) {
  const CasoHaciaCliente caso = GetParam();
  const std::string rol = caso.rol;
  host.reset(new HostFalso());
  host->set_respuesta('N');
  arranca({{"ROL", rol}, {"TMAX", "200"}, {"DEBUG", caso.debug}});
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));

  std::vector<Bytes> rs;
  for (int i = 0; i < 10; ++i) rs.push_back(registro("AB12", "HOST-" + std::to_string(i), 50 + 10 * i));
  const std::vector<Bytes> envios = {rs[0] + rs[1], bloque_de({rs[2], rs[3], rs[4]}, 1), latido() + rs[5],
                                     bloque_de({rs[6], rs[7], rs[8]}, 3), rs[9]};
  if (caso.una_escritura) {
    Bytes todo;
    for (const auto& e : envios) todo += e;
    host->envia(1, todo);
  } else {
    for (const auto& e : envios) host->envia(1, e);
  }

  bool ok = false;
  int bloques = 0;
  ASSERT_TRUE(espera([&] { return registros_cliente(c, &ok, &bloques).size() >= rs.size(); }, 5000));
  std::vector<Bytes> recibidos = registros_cliente(c, &ok, &bloques);
  EXPECT_TRUE(ok);
  EXPECT_EQ(recibidos, rs);
  if (rol == "NGMC") {
    EXPECT_EQ(bloques, 0);
    Bytes todo;
    for (const auto& r : rs) todo += r;
    EXPECT_EQ(c.recibido(), todo);
  } else {
    EXPECT_GE(bloques, 2);
  }
}

INSTANTIATE_TEST_SUITE_P(Rol, HaciaClienteTest,
                         ::testing::Values(CasoHaciaCliente{"NGMC", "100", false}, CasoHaciaCliente{"MCNG", "100", false},
                                           CasoHaciaCliente{"NGMC", "0", true}, CasoHaciaCliente{"MCNG", "0", true},
                                           CasoHaciaCliente{"NGMC", "0", false}));

class CifradoHaciaClienteTest : public RelayTest, public ::testing::WithParamInterface<const char*> {};

// After an "S" reply: a type-2 block from the host (records compressed, then
// enciphered with the session key) reaches an "NGMC" client as its records;
// an "MCNG" client gets what the agent gathered as enciphered blocks marked
// type 2, which open with the same key.
TEST_P(CifradoHaciaClienteTest, BloquesCifradosConLaClaveDeSesion) {
  const std::string rol = GetParam();
  host.reset(new HostFalso());
  host->set_respuesta('S', "0000000321", "250909");
  arranca({{"ROL", rol}, {"TMAX", "200"}});
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));
  const Bytes clave = clave_de("250909");

  std::vector<Bytes> rs;
  for (int i = 0; i < 4; ++i) rs.push_back(registro("AB12", "CIFRADO-" + std::to_string(i), 80));
  if (rol == "NGMC") {
    host->envia(1, bloque_de(rs, 2, clave));
  } else {
    for (const auto& r : rs) host->envia(1, r);
  }
  bool ok = false;
  int tipo2 = 0;
  ASSERT_TRUE(
      espera([&] { return registros_cliente_cifrados(c, clave, &ok, &tipo2).size() >= rs.size(); }, 5000));
  EXPECT_EQ(registros_cliente_cifrados(c, clave, &ok, &tipo2), rs);
  EXPECT_TRUE(ok);
  if (rol == "NGMC") {
    EXPECT_EQ(tipo2, 0);
  } else {
    EXPECT_GE(tipo2, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Rol, CifradoHaciaClienteTest, ::testing::Values("NGMC", "MCNG"));

class LatidoTest : public RelayTest {};
class LatidoDebugTest : public RelayTest, public ::testing::WithParamInterface<const char*> {};

// Heartbeats among data in the same write, in both directions: only the five
// heartbeat bytes are dropped, traced (each unit on its own inside the agent)
// or not (the units of one read travel together).
TEST_P(LatidoDebugTest, LatidoSeguidoDeDatosEnUnaEscritura) {
  host.reset(new HostFalso());
  host->set_respuesta('N');
  arranca({{"ROL", "NGMC"}, {"DEBUG", GetParam()}});
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));
  ASSERT_TRUE(host->espera_unidades(1, 2, 5000));

  const Bytes del_host = registro("AB12", "DESPUES-DEL-LATIDO", 64);
  const Bytes del_host_2 = registro("AB12", "OTRO-DEL-HOST", 30);
  host->envia(1, latido() + del_host + latido() + del_host_2);
  ASSERT_TRUE(c.espera_bytes(del_host.size() + del_host_2.size(), 5000));
  EXPECT_EQ(c.recibido(), del_host + del_host_2);

  const std::vector<Bytes> del_cliente = {registro("AB12", "CLIENTE-TRAS-LATIDO", 64),
                                          registro("AB12", "CLIENTE-2", 21), registro("AB12", "CLIENTE-3", 90)};
  c.envia(latido() + del_cliente[0] + latido() + del_cliente[1] + del_cliente[2]);
  ASSERT_TRUE(host->espera_unidades(1, 5, 5000));
  std::vector<Bytes> us = host->unidades(1);
  ASSERT_EQ(us.size(), 5u);
  EXPECT_EQ(std::vector<Bytes>(us.begin() + 2, us.end()), del_cliente);
}

INSTANTIATE_TEST_SUITE_P(Debug, LatidoDebugTest, ::testing::Values("100", "0"));

// Incompressible host records streamed fast to an "MCNG" client: every block
// it receives fits four length digits and opens; the records arrive complete,
// once and in order.
TEST_F(LatidoTest, McngBloquesNuncaSuperanCuatroDigitos) {
  host.reset(new HostFalso());
  host->set_respuesta('N');
  arranca({{"ROL", "MCNG"}, {"TMAX", "100"}, {"DEBUG", "0"}});
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));

  const int n = 2000;
  std::vector<Bytes> rs;
  Bytes lote;
  for (int i = 0; i < n; ++i) {
    rs.push_back(registro_aleatorio("AB12", static_cast<uint32_t>(i), 100, 11));
    lote += rs.back();
    if (lote.size() > 30000) {
      host->envia(1, lote);
      lote.clear();
    }
  }
  host->envia(1, lote);
  bool ok = false;
  int bloques = 0;
  ASSERT_TRUE(espera([&] { return registros_cliente(c, &ok, &bloques).size() >= rs.size(); }, 20000));
  std::vector<Bytes> recibidos = registros_cliente(c, &ok, &bloques);
  EXPECT_TRUE(ok);
  EXPECT_GE(bloques, 2);
  ASSERT_EQ(recibidos.size(), rs.size());
  for (size_t i = 0; i < rs.size(); ++i) ASSERT_EQ(recibidos[i], rs[i]) << i;
  EXPECT_GE(agente->cuenta_log("dividido en"), 1);
}

}  // namespace
}  // namespace relay_prueba
