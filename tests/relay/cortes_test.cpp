// Connections cut in the middle of the traffic: the host leaves in the middle
// of a unit or of a block, the host leaves while the client streams, the
// client half-closes while records are under way. In each case only that
// session ends, the agent stays up and serves the next client, and no record
// is duplicated, reordered or cut.
#include "relay/base_relay.h"

namespace relay_prueba {
namespace {

// True when `visto` is `esperado` or a beginning of it; else says where
// they part.
::testing::AssertionResult es_prefijo(const std::vector<Bytes>& visto, const std::vector<Bytes>& esperado) {
  if (visto.size() > esperado.size())
    return ::testing::AssertionFailure() << visto.size() << " records seen, only " << esperado.size() << " sent";
  for (size_t i = 0; i < visto.size(); ++i)
    if (visto[i] != esperado[i]) return ::testing::AssertionFailure() << "record " << i << " differs";
  return ::testing::AssertionSuccess();
}

class CorteTest : public RelayTest {
 protected:
  // The agent is still up and serves the next client both ways.
  void siguiente_cliente_atendido() {
    ASSERT_TRUE(agente->vivo());
    ClienteLocal otro;
    segunda_sesion(otro);
    ida_y_vuelta(otro, 3);
  }
};

// ---- the host leaves in the middle of a unit --------------------------------------

struct CasoCorteHost {
  const char* nombre;
  const char* rol;
  bool en_bloque;  // the cut unit is a block (the whole ones too)
};

class CorteDelHostTest : public CorteTest, public ::testing::WithParamInterface<CasoCorteHost> {};

// Whole units and the first half of the next one arrive together with the
// host's close: the whole ones reach the client once, in order, the half one
// never; the client's connection is closed.
TEST_P(CorteDelHostTest, UnidadAMediasNuncaLlega) {
  const CasoCorteHost& caso = GetParam();
  arranca_con_respuesta({{"ROL", caso.rol}, {"TMAX", "100"}});
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));

  std::vector<Bytes> rs;
  for (int i = 0; i < 5; ++i) rs.push_back(registro("AB12", "HOST-" + std::to_string(i), 60 + 7 * i));
  const std::vector<Bytes> enteros(rs.begin(), rs.begin() + 3);
  Bytes flujo;
  Bytes cortada;
  if (caso.en_bloque) {
    flujo = bloque_de(enteros, 1);
    cortada = bloque_de({rs[3], rs[4]}, 1);
  } else {
    for (const auto& r : enteros) flujo += r;
    cortada = rs[3];
  }
  ASSERT_GT(cortada.size(), 10u);
  host->envia(1, flujo + cortada.substr(0, cortada.size() / 2));
  host->cierra(1);

  ASSERT_TRUE(c.espera_cierre(10000)) << "the client stays connected after the host left";
  bool ok = false;
  EXPECT_EQ(registros_de(c.recibido(), Bytes(), &ok), enteros);
  EXPECT_TRUE(ok) << "a unit reached the client cut";
  siguiente_cliente_atendido();
}

INSTANTIATE_TEST_SUITE_P(Unidad, CorteDelHostTest,
                         ::testing::Values(CasoCorteHost{"registro", "NGMC", false},
                                           CasoCorteHost{"registro_agregado", "MCNG", false},
                                           CasoCorteHost{"bloque", "MCAS", true},
                                           CasoCorteHost{"bloque_agregado", "MCNG", true}),
                         [](const ::testing::TestParamInfo<CasoCorteHost>& i) { return std::string(i.param.nombre); });

// The host closes while the client streams records that the agent gathers
// into blocks: the host saw whole units only, each record at most once and
// in order; the client's connection is closed.
TEST_F(CorteTest, HostSeVaMientrasElClienteEnvia) {
  arranca_con_respuesta({{"ROL", "MCAS"}, {"TMAX", "20"}, {"DEBUG", "20"}});
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));

  std::vector<Bytes> rs{primer};
  Bytes flujo;
  for (Bytes& r : rafaga(20000, &flujo, 5)) rs.push_back(std::move(r));
  {
    EnvioEnHilo envio([&] { c.envia(flujo); }, [&] { c.corta(); });
    ASSERT_TRUE(espera([&] { return host->recibido(1).size() >= 100000; }, 10000)) << agente->log();
    host->cierra(1);
    ASSERT_TRUE(c.espera_cierre(10000)) << "the client stays connected after the host left";
  }
  bool ok = false;
  const std::vector<Bytes> vistos = host->registros(1, &ok);
  EXPECT_TRUE(ok);
  EXPECT_GT(vistos.size(), 1u);
  EXPECT_TRUE(es_prefijo(vistos, rs));
  siguiente_cliente_atendido();
}

// ---- the client half-closes ---------------------------------------------------------

class MedioCierreTest : public CorteTest, public ::testing::WithParamInterface<const char*> {};

// The client sends its records and shuts its sending side while the host's
// records are on their way to it. Every record the client sent reaches the
// host once and in order (gathered into blocks in the aggregating role)
// before the host session ends; the client then sees its connection closed,
// having received whole records only, in order, none twice.
TEST_P(MedioCierreTest, LoEnviadoLlegaUnaVezYLaSesionTermina) {
  host.reset(new HostFalso());
  host->set_respuesta('N');
  // A long gathering time: the records still wait in the block when the
  // client's end of stream arrives.
  arranca({{"ROL", GetParam()}, {"TMAX", "1500"}});
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));

  std::vector<Bytes> del_cliente{primer};
  Bytes lote;
  serie(del_cliente, lote, "CLIENTE-", 30, 80);
  std::vector<Bytes> del_host;
  Bytes respuesta;
  serie(del_host, respuesta, "HOST-", 30, 80);
  c.envia(lote);
  host->envia(1, respuesta);
  c.cierra_escritura();

  ASSERT_TRUE(host->espera_cierre(1, 15000)) << "the host session stays open after the client left";
  bool ok = false;
  EXPECT_EQ(host->registros(1, &ok), del_cliente);
  EXPECT_TRUE(ok);
  ASSERT_TRUE(c.espera_cierre(15000)) << "the client's connection stays open";
  const std::vector<Bytes> recibidos = registros_de(c.recibido(), Bytes(), &ok);
  EXPECT_TRUE(ok) << "a unit reached the client cut";
  EXPECT_TRUE(es_prefijo(recibidos, del_host));
  siguiente_cliente_atendido();
}

INSTANTIATE_TEST_SUITE_P(Rol, MedioCierreTest, ::testing::Values("NGMC", "MCAS"));

}  // namespace
}  // namespace relay_prueba
