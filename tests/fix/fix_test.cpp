// FIX connections through the real agent: several clients at once, units
// relayed unchanged in both directions, host blocks written as their records,
// invalid lengths, a host that sends at once, a quiet host.
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "fix/base_fix.h"

namespace fix_prueba {
namespace {

class FixTest : public ::testing::Test {
 protected:
  void TearDown() override { m.imprime_log_si_fallo(); }

  // Sends `msg` on `c` and waits until the client has received `esperado`
  // bytes in all.
  static ::testing::AssertionResult eco(ClienteLocal& c, const Bytes& msg, size_t esperado) {
    c.envia(msg);
    if (!c.espera_bytes(esperado, 15000))
      return ::testing::AssertionFailure() << "received " << c.recibido().size() << " of " << esperado << " bytes";
    return ::testing::AssertionSuccess();
  }

  Montaje m;
};

// The summary line of a clientsim run.
std::string resumen(prueba::Proceso& p) {
  const std::string t = p.todo();
  const size_t i = t.find("RESUMEN");
  return i == std::string::npos ? t : t.substr(i, t.find('\n', i) - i);
}

TEST_F(FixTest, VariosClientesALaVezRecibenSusMensajesEnterosYEnOrden) {
  ASSERT_TRUE(m.arranca({}));
  // Three clients at once, each with its own message size (the largest near
  // the 9993-byte limit); the host echoes every unit as it came.
  const std::vector<std::string> tamanos = {"64", "700", "9000"};
  std::vector<std::unique_ptr<prueba::Proceso>> clientes;
  for (const auto& t : tamanos)
    clientes.emplace_back(new prueba::Proceso({CLIENTSIM_BIN, "--port", std::to_string(m.puerto_local), "--fix",
                                               "--count", "300", "--size", t, "--wait-ms", "15000"}));
  for (size_t i = 0; i < clientes.size(); ++i) {
    const int estado = clientes[i]->espera_fin(60000);
    const std::string r = resumen(*clientes[i]);
    SCOPED_TRACE("size " + tamanos[i] + ": " + r);
    EXPECT_EQ(estado, 0);
    EXPECT_EQ(prueba::campo(r, "unicos"), 300);
    EXPECT_EQ(prueba::campo(r, "faltantes"), 0);
    EXPECT_EQ(prueba::campo(r, "duplicados"), 0);
    EXPECT_EQ(prueba::campo(r, "desordenados"), 0);
    EXPECT_EQ(prueba::campo(r, "corruptos"), 0);
    EXPECT_EQ(prueba::campo(r, "otros"), 0);
  }
  // All three sessions were open together on the one listener.
  EXPECT_GE(m.agente->cuenta_log("CLient_AcceptorFix::nueva conexion()=> incrementa CA 3"), 1);
  m.host->escribe("stats\n");
  const std::string stats = m.host->espera_linea("STATS", 5000);
  EXPECT_EQ(prueba::campo(stats, "registros"), 900) << stats;
  EXPECT_EQ(prueba::campo(stats, "errores"), 0) << stats;
}

// Many messages in one segment and one message cut across two segments (the
// agent reads what is pending and splits it): every message comes back
// whole, once, in order, and each leaves in the log exactly its lines, as
// the caller wrote them ("==>"): one "largo" per read (client side and host
// side) and one "data sin comprimir" per write. At DEBUG 15 every message
// travels on its own; at DEBUG 0 the messages read together travel as runs
// (straight to the host, in one block to the client's handler), with the
// same lines, also when the log thread writes them (LOGBUF 6: a run's lines
// reach it as one entry).
struct CasoDebug {
  const char* debug;
  const char* logbuf;
};

class FixDebugTest : public FixTest, public ::testing::WithParamInterface<CasoDebug> {
 protected:
  std::map<std::string, std::string> ajustes() const {
    return {{"DEBUG", GetParam().debug}, {"LOGBUF", GetParam().logbuf}};
  }
  // The arrow of the lines the callers wrote themselves ("==>"), or that
  // the log thread wrote for them ("=>").
  std::string flecha() const { return std::atoi(GetParam().logbuf) >= 4 ? ")=>" : ")==>"; }
};

TEST_P(FixDebugTest, MensajesJuntosYPartidosVuelvenEnterosUnaVezEnOrdenConSusLineasDeLog) {
  ASSERT_TRUE(m.arranca(ajustes()));
  ClienteLocal c;
  ASSERT_TRUE(c.conecta(m.puerto_local, 15000));
  const int kMensajes = 300;
  Bytes juntos, ultimo;
  std::map<size_t, int> por_tamano;
  for (int i = 0; i < kMensajes; ++i) {
    const Bytes msg = mensaje_de("m" + std::to_string(i), 40 + static_cast<size_t>(i * 37 % 700));
    ++por_tamano[msg.size()];
    (i + 1 < kMensajes ? juntos : ultimo) += msg;
  }
  c.envia(juntos);
  c.envia(ultimo.substr(0, 15));
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  c.envia(ultimo.substr(15));
  ASSERT_TRUE(c.espera_bytes(juntos.size() + ultimo.size(), 15000)) << c.recibido().size();
  EXPECT_TRUE(c.recibido() == juntos + ultimo);

  ASSERT_TRUE(m.agente->espera_log("::Svc() data sin comprimir\n", 10000, kMensajes));
  EXPECT_EQ(m.agente->cuenta_log("::Svc() data sin comprimir\n"), kMensajes);
  EXPECT_EQ(m.agente->cuenta_log(flecha() + "largo "), 2 * kMensajes);
  for (const auto& t : por_tamano)
    EXPECT_EQ(m.agente->cuenta_log(flecha() + "largo " + std::to_string(t.first) + "\n"), 2 * t.second) << t.first;
}

// On every host connection the host sends at once two FIX messages, a type-1
// block of five 200-byte records and another message: they reach the client
// before the writer has even set its session (the reader waits for it), the
// messages unchanged, the block as its records, in that order (below the
// per-unit traces the block ends the run of messages read with it).
TEST_P(FixDebugTest, HostQueEnviaAlConectarMensajesYBloqueTipo1LleganAlCliente) {
  const Bytes m1 = mensaje_de("DESDE-EL-HOST", 90), m2 = mensaje_de("OTRO", 60), m3 = mensaje_de("TRAS-EL-BLOQUE", 70);
  const std::string g = m.guion("hex " + hexa(m1) + "\nhex " + hexa(m2) + "\nbloque1 5 200\nhex " + hexa(m3) + "\n");
  ASSERT_TRUE(m.arranca(ajustes(), {"--script", g}));
  ClienteLocal c;
  ASSERT_TRUE(c.conecta(m.puerto_local, 15000));
  const size_t total = m1.size() + m2.size() + 5 * 200 + m3.size();
  ASSERT_TRUE(c.espera_bytes(total, 15000)) << c.recibido().size();
  const Bytes r = c.recibido();
  ASSERT_EQ(r.size(), total);
  EXPECT_EQ(r.substr(0, m1.size() + m2.size()), m1 + m2);
  EXPECT_EQ(r.substr(total - m3.size()), m3);
  Bytes resto;
  const std::vector<Bytes> registros =
      relay_prueba::divide_unidades(r.substr(m1.size() + m2.size(), 5 * 200), &resto);
  ASSERT_EQ(registros.size(), 5u);
  EXPECT_TRUE(resto.empty());
  for (size_t i = 0; i < registros.size(); ++i) {
    EXPECT_EQ(registros[i].size(), 200u);
    EXPECT_EQ(relay_prueba::tipo_bloque(registros[i]), 0);
  }
  // The session is still up: a message from the client comes back unchanged.
  const Bytes eco_m = mensaje_de("DESPUES", 150);
  ASSERT_TRUE(eco(c, eco_m, r.size() + eco_m.size()));
  EXPECT_EQ(c.recibido().substr(r.size()), eco_m);
  EXPECT_EQ(m.agente->cuenta_log("Sin conexion"), 0);
  // With an asynchronous log (LOGBUF 4-6) the lines reach the file after the
  // data reached the client: wait for them, then count.
  ASSERT_TRUE(m.agente->espera_log("::Svc() data sin comprimir\n", 10000, 4));
  EXPECT_EQ(m.agente->cuenta_log("::Svc() data sin comprimir\n"), 4);
  EXPECT_FALSE(c.cerrada());
}

INSTANTIATE_TEST_SUITE_P(Debug, FixDebugTest,
                         ::testing::Values(CasoDebug{"15", "2"}, CasoDebug{"0", "2"}, CasoDebug{"0", "6"}),
                         [](const ::testing::TestParamInfo<CasoDebug>& i) {
                           return std::string("DEBUG_") + i.param.debug + "_LOGBUF_" + i.param.logbuf;
                         });

// ---- an invalid length ends only the session that sent it -----------------

struct CasoInvalido {
  const char* nombre;
  Bytes cabecera;      // 20 bytes
  const char* linea;   // what the agent logs
};

Bytes cabecera_9994() {
  // Body length 9970 with four digits: 9970 + 4 + 20 = 9994.
  Bytes h = std::string("8=FIX.4.4") + SOH + "9=9970" + SOH + "35=D" + SOH;
  h.resize(20, 'x');
  return h;
}

Bytes cabecera_sin_soh() {
  // The body-length digits run to the end of the header without an SOH.
  return std::string("8=FIX.4.4") + SOH + "9=12345678";
}

class FixLongitudInvalida : public FixTest, public ::testing::WithParamInterface<CasoInvalido> {};

TEST_P(FixLongitudInvalida, CierraEsaSesionYLasDemasSiguen) {
  const CasoInvalido& caso = GetParam();
  ASSERT_EQ(caso.cabecera.size(), 20u);
  ASSERT_TRUE(m.arranca({}));
  ClienteLocal buena, mala;
  ASSERT_TRUE(buena.conecta(m.puerto_local, 10000));
  ASSERT_TRUE(mala.conecta(m.puerto_local, 10000));
  const Bytes a = mensaje_de("BUENA-1", 80), b = mensaje_de("MALA-1", 80);
  ASSERT_TRUE(eco(buena, a, a.size()));
  ASSERT_TRUE(eco(mala, b, b.size()));

  mala.envia(caso.cabecera);
  EXPECT_TRUE(mala.espera_cierre(15000)) << "the session that sent the invalid header stayed open";
  EXPECT_TRUE(m.agente->espera_log(caso.linea, 5000));

  // The other session goes on, and a new client is served too.
  const Bytes a2 = mensaje_de("BUENA-2", 300);
  ASSERT_TRUE(eco(buena, a2, a.size() + a2.size()));
  EXPECT_EQ(buena.recibido(), a + a2);
  ClienteLocal nueva;
  ASSERT_TRUE(nueva.conecta(m.puerto_local, 10000));
  const Bytes n = mensaje_de("NUEVA", 60);
  ASSERT_TRUE(eco(nueva, n, n.size()));
  EXPECT_EQ(nueva.recibido(), n);
}

INSTANTIATE_TEST_SUITE_P(Casos, FixLongitudInvalida,
                         ::testing::Values(CasoInvalido{"total9994", cabecera_9994(),
                                                        "ERROR LONGITUD (9994),(20),(9993) INVALIDA"},
                                           CasoInvalido{"sinSOH", cabecera_sin_soh(), "INVALIDA"}),
                         [](const ::testing::TestParamInfo<CasoInvalido>& i) { return std::string(i.param.nombre); });

TEST_F(FixTest, HostYClienteCallados) {
  // TIMEOUT 1: header reads time out after 5 s on both sides. The session
  // keeps waiting through a silence longer than that.
  ASSERT_TRUE(m.arranca({{"TIMEOUT", "1"}, {"DEBUG", "200"}}));
  ClienteLocal c;
  ASSERT_TRUE(c.conecta(m.puerto_local, 10000));
  const Bytes a = mensaje_de("ANTES", 100);
  ASSERT_TRUE(eco(c, a, a.size()));
  const int reintentos = m.agente->cuenta_log("TIMEOUT EN LECTURA ..REINTENTANDO");
  std::this_thread::sleep_for(std::chrono::milliseconds(6500));
  EXPECT_GE(m.agente->cuenta_log("TIMEOUT EN LECTURA ..REINTENTANDO"), reintentos + 2);
  EXPECT_FALSE(c.cerrada());
  const Bytes b = mensaje_de("DESPUES", 100);
  ASSERT_TRUE(eco(c, b, a.size() + b.size()));
  EXPECT_EQ(c.recibido(), a + b);
}

TEST_F(FixTest, ClienteQueSeVaTerminaSuSesionConElHost) {
  ASSERT_TRUE(m.arranca({}));
  // Host connection 1 was the connectivity check; the session is number 2.
  {
    ClienteLocal c;
    ASSERT_TRUE(c.conecta(m.puerto_local, 10000));
    const Bytes a = mensaje_de("UNO", 100);
    ASSERT_TRUE(eco(c, a, a.size()));
    EXPECT_FALSE(m.host->espera_linea("CONEXION 2 ", 5000).empty());
  }
  // The host side of the session is closed as well.
  EXPECT_FALSE(m.host->espera_linea("DESCONEXION 2 ", 10000).empty()) << m.host->todo();
  EXPECT_TRUE(m.agente->espera_log("CLient_Acceptor::desconectar()=> descuenta CA 1", 10000));
}

// ---- a receiver that pauses again and again --------------------------------

// A stream of messages in paced chunks while its receiver (the host, or the
// client with a small receive buffer) stops reading for a moment six times:
// towards the host the local reader keeps switching between sending itself
// and queueing (full socket, messages cut by a partial send), towards the
// client the handler's queue fills and drains. Every byte arrives once, in
// order, each message leaves its lines, and nothing ends the session. The
// host is played in-process (it sends and stores raw bytes).
class FixPausasTest : public ::testing::TestWithParam<bool> {};

TEST_P(FixPausasTest, CadaMensajeUnaVezYEnOrden) {
  const bool hacia_cliente = GetParam();
  relay_prueba::HostFalso host;
  const int puerto_local = relay_prueba::puerto_libre();
  Instancia agente({{"TYPESOURCE_1", "1"},
                    {"ROLINTERNO_1", "G"},
                    {"PORTTARGET_1", std::to_string(host.puerto())},
                    {"PORTSOURCE_1", std::to_string(puerto_local)},
                    {"DEBUG", "0"},
                    {"TIMEOUT", "5"},
                    {"TIME_QUEUE", "10"},
                    {"TCP_SNDBUF", "65536"},
                    {"TCP_RCVBUF", "65536"}});
  ASSERT_TRUE(agente.arranca());
  ClienteLocal c;
  c.buffer_chico();
  ASSERT_TRUE(c.conecta(puerto_local, 15000));
  // The host connection of this client: the one its first message reaches.
  const Bytes primero = mensaje_de("PRIMERO", 80);
  c.envia(primero);
  int h = -1;
  ASSERT_TRUE(relay_prueba::espera(
      [&] {
        for (int i = 0; i < host.conexiones(); ++i)
          if (host.recibido(i) == primero) h = i;
        return h >= 0;
      },
      15000));

  constexpr int TROZOS = 400;
  constexpr int POR_TROZO = 60;
  Bytes flujo;
  std::vector<size_t> cortes = {0};
  for (int i = 0; i < TROZOS * POR_TROZO; ++i) {
    flujo += mensaje_de("n" + std::to_string(i), 60 + static_cast<size_t>(i * 53 % 340));
    if ((i + 1) % POR_TROZO == 0) cortes.push_back(flujo.size());
  }
  std::atomic<bool> parar{false};
  std::thread envio([&] {
    for (int t = 0; t < TROZOS && !parar.load(); ++t) {
      const Bytes trozo = flujo.substr(cortes[static_cast<size_t>(t)], cortes[static_cast<size_t>(t) + 1] - cortes[static_cast<size_t>(t)]);
      if (hacia_cliente)
        host.envia(h, trozo);
      else
        c.envia(trozo);
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  });
  for (int i = 0; i < 6; ++i) {
    if (hacia_cliente)
      c.pausa_lectura(true);
    else
      host.pausa_lectura(h, true);
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    if (hacia_cliente)
      c.pausa_lectura(false);
    else
      host.pausa_lectura(h, false);
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
  }
  const bool completo = relay_prueba::espera(
      [&] { return (hacia_cliente ? c.recibido().size() : host.recibido(h).size() - primero.size()) >= flujo.size(); },
      60000);
  if (!completo) {
    // Unblocks a sender stuck on a full socket.
    parar = true;
    host.cierra(h);
    c.corta();
  }
  envio.join();
  ASSERT_TRUE(completo);
  if (hacia_cliente)
    EXPECT_TRUE(c.recibido() == flujo);
  else
    EXPECT_TRUE(host.recibido(h) == primero + flujo);
  const int mensajes = TROZOS * POR_TROZO;
  EXPECT_EQ(agente.cuenta_log(")==>largo "), mensajes + 1);
  EXPECT_TRUE(agente.espera_log("::Svc() data sin comprimir\n", 10000, hacia_cliente ? mensajes : 0));
  EXPECT_EQ(agente.cuenta_log("::Svc() data sin comprimir\n"), hacia_cliente ? mensajes : 0);
  for (const char* linea : {"ERROR", "DESCONECTANDO", "Desconexion"}) EXPECT_EQ(agente.cuenta_log(linea), 0) << linea;
  EXPECT_FALSE(c.cerrada());
  EXPECT_FALSE(host.cerrada(h));
  if (::testing::Test::HasFailure()) {
    std::string l = agente.log();
    if (l.size() > 20000) l = l.substr(l.size() - 20000);
    std::fprintf(stderr, "---- tail of the agent's log\n%s\n", l.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Sentidos, FixPausasTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) {
                           return i.param ? std::string("hacia_cliente") : std::string("hacia_host");
                         });

}  // namespace
}  // namespace fix_prueba
