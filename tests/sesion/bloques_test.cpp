// Blocks and heartbeats of record sessions in this process: aggregation
// towards the host ("MCAS": MMAX and TMAX bounds, blocks that never exceed
// four length digits) and towards the client ("MCNG"), decoding in "NGMC",
// enciphered blocks after an "S" reply, and heartbeats among data. Each
// session is the real Client_Accept's, with the agent's default TIMEOUT,
// TIME_QUEUE and TMAX unless a case sets its own.
#include <chrono>
#include <cstdlib>
#include <ostream>

#include "sesion/sesion_registro.h"

namespace sesion_prueba {
namespace {

class BloquesTest : public SesionRegistro {
 protected:
  // The settings the agent's tests run with when a case sets nothing else:
  // TIMEOUT and TIME_QUEUE 5 s, TMAX 200 ms, MMAX 50000.
  AjustesConexion como_agente(const std::string& rol, int tmax = 200) {
    AjustesConexion a = ajustes(rol);
    a.timeout = 5;
    a.time_queue = 5;
    a.tmax_local = tmax;
    a.tmax_host = tmax;
    return a;
  }
  // The session is open and has taken the host's reply.
  void en_sesion(ClienteLocal& c) {
    ASSERT_NO_FATAL_FAILURE(abre_sesion(c));
    ASSERT_TRUE(espera_respuesta());
  }
};

// ---- towards the host ("MCAS") ------------------------------------------------

class AgregacionTest : public BloquesTest {};

// Ten 150-byte records arriving together with MMAX = 1000: the first block
// takes six (900 bytes), the other four are carried; the client then stays
// silent and the carried records still leave within TMAX (plus a margin).
TEST_F(AgregacionTest, UnidadesArrastradasSalenDentroDeTmax) {
  host->set_respuesta('N');
  AjustesConexion a = como_agente("MCAS", 300);
  a.mmax = 1000;
  arranca(a, 100);
  ClienteLocal c;
  en_sesion(c);
  ASSERT_TRUE(host->espera_unidades(0, 2, 5000));  // presentation + first record

  std::vector<Bytes> diez;
  Bytes lote;
  serie(diez, lote, "R", 10, 150);
  const auto t0 = std::chrono::steady_clock::now();
  c.envia(lote);
  ASSERT_TRUE(espera([&] { return host->registros(0).size() >= 11; }, 300 + 1500)) << "carried records stuck";
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_LT(ms, 300 + 1500);

  std::vector<Bytes> us = host->unidades(0);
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
  std::vector<Bytes> todos = host->registros(0, &ok);
  ASSERT_EQ(todos.size(), 11u);
  for (size_t i = 0; i < 10; ++i) EXPECT_EQ(todos[1 + i], diez[i]) << i;
}

// Incompressible records streamed fast with the default MMAX: every block
// the host receives has a valid length (at most 9999), opens, and the
// records arrive complete, once and in order. The split is logged.
TEST_F(AgregacionTest, BloquesNuncaSuperanCuatroDigitos) {
  host->set_respuesta('S', "0000000077", "250607");
  arranca(como_agente("MCAS", 100), 0);
  ClienteLocal c;
  en_sesion(c);
  ASSERT_TRUE(host->espera_unidades(0, 2, 5000));

  const int n = 3000;
  Bytes lote;
  const std::vector<Bytes> enviados = rafaga(n, &lote, 7);
  for (const Bytes& t : trozos(lote, 601 * 100)) c.envia(t);  // 601 records a send
  ASSERT_TRUE(espera([&] { return host->registros(0).size() >= 1 + static_cast<size_t>(n); }, 20000));
  std::vector<Bytes> us = host->unidades(0);
  for (size_t i = 2; i < us.size(); ++i) {
    ASSERT_EQ(tipo_bloque(us[i]), 2) << i;
    int total = 0;
    for (int d = 0; d < 4; ++d) total = total * 10 + (static_cast<unsigned char>(us[i][d]) - 0xF0);
    EXPECT_EQ(static_cast<size_t>(total), us[i].size());
    EXPECT_LE(us[i].size(), 9999u);
  }
  bool ok = false;
  std::vector<Bytes> todos = host->registros(0, &ok);
  EXPECT_TRUE(ok);
  ASSERT_EQ(todos.size(), 1u + n);
  for (int i = 0; i < n; ++i) ASSERT_EQ(todos[1 + static_cast<size_t>(i)], enviados[static_cast<size_t>(i)]) << i;
  EXPECT_GE(cuenta_log("dividido en"), 1);
}

// ---- towards the client ---------------------------------------------------------

// A role, the log level, and whether the host sends everything in one
// write (so that the session reads records and blocks together).
struct CasoHaciaCliente {
  const char* rol;
  int debug;
  bool una_escritura;
};

std::ostream& operator<<(std::ostream& o, const CasoHaciaCliente& c) {
  return o << c.rol << " DEBUG " << c.debug << (c.una_escritura ? " one write" : "");
}

class HaciaClienteTest : public BloquesTest, public ::testing::WithParamInterface<CasoHaciaCliente> {};

// Records, a type-1 block, a heartbeat and a type-3 block from the host:
// decoded into records ("NGMC"), or aggregated into blocks ("MCNG"); either
// way every record reaches the client once and in order and the heartbeat
// never does. Traced, each unit travels on its own inside the session;
// untraced the records of one read travel together, and the bytes are the
// same.
TEST_P(HaciaClienteTest, RegistrosYBloquesDelHost) {
  const CasoHaciaCliente caso = GetParam();
  const std::string rol = caso.rol;
  host->set_respuesta('N');
  arranca(como_agente(rol), caso.debug);
  ClienteLocal c;
  en_sesion(c);

  std::vector<Bytes> rs;
  for (int i = 0; i < 10; ++i) rs.push_back(registro("AB12", "HOST-" + std::to_string(i), 50 + 10 * i));
  const std::vector<Bytes> envios = {rs[0] + rs[1], bloque_de({rs[2], rs[3], rs[4]}, 1), latido() + rs[5],
                                     bloque_de({rs[6], rs[7], rs[8]}, 3), rs[9]};
  if (caso.una_escritura) {
    Bytes todo;
    for (const auto& e : envios) todo += e;
    host->envia(0, todo);
  } else {
    for (const auto& e : envios) host->envia(0, e);
  }

  bool ok = false;
  int bloques = 0;
  ASSERT_TRUE(espera([&] { return registros_cliente(c, Bytes(), &ok, &bloques).size() >= rs.size(); }, 5000));
  std::vector<Bytes> recibidos = registros_cliente(c, Bytes(), &ok, &bloques);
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
                         ::testing::Values(CasoHaciaCliente{"NGMC", 100, false}, CasoHaciaCliente{"MCNG", 100, false},
                                           CasoHaciaCliente{"NGMC", 0, true}, CasoHaciaCliente{"MCNG", 0, true},
                                           CasoHaciaCliente{"NGMC", 0, false}),
                         [](const ::testing::TestParamInfo<CasoHaciaCliente>& i) {
                           return std::string(i.param.rol) + "_debug" + std::to_string(i.param.debug) +
                                  (i.param.una_escritura ? "_una_escritura" : "");
                         });

class CifradoHaciaClienteTest : public BloquesTest, public ::testing::WithParamInterface<const char*> {};

// After an "S" reply: a type-2 block from the host (records compressed, then
// enciphered with the session key) reaches an "NGMC" client as its records;
// an "MCNG" client gets what the session gathered as enciphered blocks
// marked type 2, which open with the same key.
TEST_P(CifradoHaciaClienteTest, BloquesCifradosConLaClaveDeSesion) {
  const std::string rol = GetParam();
  host->set_respuesta('S', "0000000321", "250909");
  arranca(como_agente(rol), 100);
  ClienteLocal c;
  en_sesion(c);
  const Bytes clave = clave_de("250909");

  std::vector<Bytes> rs;
  for (int i = 0; i < 4; ++i) rs.push_back(registro("AB12", "CIFRADO-" + std::to_string(i), 80));
  if (rol == "NGMC") {
    host->envia(0, bloque_de(rs, 2, clave));
  } else {
    for (const auto& r : rs) host->envia(0, r);
  }
  bool ok = false;
  int bloques = 0, tipo2 = 0;
  ASSERT_TRUE(espera([&] { return registros_cliente(c, clave, &ok, &bloques).size() >= rs.size(); }, 5000));
  EXPECT_EQ(registros_cliente(c, clave, &ok, &bloques, &tipo2), rs);
  EXPECT_TRUE(ok);
  if (rol == "NGMC") {
    EXPECT_EQ(tipo2, 0);
  } else {
    EXPECT_GE(tipo2, 1);
  }
}

INSTANTIATE_TEST_SUITE_P(Rol, CifradoHaciaClienteTest, ::testing::Values("NGMC", "MCNG"));

class LatidoTest : public BloquesTest {};
class LatidoDebugTest : public BloquesTest, public ::testing::WithParamInterface<int> {};

// Heartbeats among data in the same write, in both directions: only the five
// heartbeat bytes are dropped, traced (each unit on its own inside the
// session) or not (the units of one read travel together).
TEST_P(LatidoDebugTest, LatidoSeguidoDeDatosEnUnaEscritura) {
  host->set_respuesta('N');
  arranca(como_agente("NGMC"), GetParam());
  ClienteLocal c;
  en_sesion(c);
  ASSERT_TRUE(host->espera_unidades(0, 2, 5000));

  const Bytes del_host = registro("AB12", "DESPUES-DEL-LATIDO", 64);
  const Bytes del_host_2 = registro("AB12", "OTRO-DEL-HOST", 30);
  host->envia(0, latido() + del_host + latido() + del_host_2);
  ASSERT_TRUE(c.espera_bytes(del_host.size() + del_host_2.size(), 5000));
  EXPECT_EQ(c.recibido(), del_host + del_host_2);

  const std::vector<Bytes> del_cliente = {registro("AB12", "CLIENTE-TRAS-LATIDO", 64),
                                          registro("AB12", "CLIENTE-2", 21), registro("AB12", "CLIENTE-3", 90)};
  c.envia(latido() + del_cliente[0] + latido() + del_cliente[1] + del_cliente[2]);
  ASSERT_TRUE(host->espera_unidades(0, 5, 5000));
  std::vector<Bytes> us = host->unidades(0);
  ASSERT_EQ(us.size(), 5u);
  EXPECT_EQ(std::vector<Bytes>(us.begin() + 2, us.end()), del_cliente);
}

INSTANTIATE_TEST_SUITE_P(Debug, LatidoDebugTest, ::testing::Values(100, 0));

// Incompressible host records streamed fast to an "MCNG" client: every block
// it receives fits four length digits and opens; the records arrive complete,
// once and in order.
TEST_F(LatidoTest, McngBloquesNuncaSuperanCuatroDigitos) {
  host->set_respuesta('N');
  arranca(como_agente("MCNG", 100), 0);
  ClienteLocal c;
  en_sesion(c);

  const int n = 2000;
  Bytes lote;
  const std::vector<Bytes> rs = rafaga(n, &lote, 11);
  for (const Bytes& t : trozos(lote, 301 * 100)) host->envia(0, t);  // 301 records a send
  bool ok = false;
  int bloques = 0;
  ASSERT_TRUE(espera([&] { return registros_cliente(c, Bytes(), &ok, &bloques).size() >= rs.size(); }, 20000));
  std::vector<Bytes> recibidos = registros_cliente(c, Bytes(), &ok, &bloques);
  EXPECT_TRUE(ok);
  EXPECT_GE(bloques, 2);
  ASSERT_EQ(recibidos.size(), rs.size());
  for (size_t i = 0; i < rs.size(); ++i) ASSERT_EQ(recibidos[i], rs[i]) << i;
  EXPECT_GE(cuenta_log("dividido en"), 1);
}

}  // namespace
}  // namespace sesion_prueba
