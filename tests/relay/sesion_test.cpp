// A client's session with the host: connectivity check, presentation,
// records before and after the host's reply, the reply itself.
#include <ctime>

#include "relay/base_relay.h"

namespace relay_prueba {
namespace {

struct CasoKorId {
  const char* nombre;
  const char* contenido;  // null: no KOR.id
  const char* esperado;   // agent id in the presentation
};

class PresentacionTest : public RelayTest, public ::testing::WithParamInterface<CasoKorId> {
 protected:
  void preparar_instancia() override {
    if (GetParam().contenido) agente->escribe_kor_id(GetParam().contenido);
  }
};

// The listener watcher proves the host reachable (a connection that
// carries nothing), the session has a connection of its own, and the
// presentation 0007 carries the client's agent code and KOR.id.
TEST_P(PresentacionTest, ChequeoLuegoSesionYPresentacionByteAByte) {
  host.reset(new HostFalso());
  host->set_respuesta(0);
  arranca({});
  ASSERT_TRUE(host->espera_cierre(0, 5000)) << "the connectivity check stays open";
  EXPECT_TRUE(host->recibido(0).empty());

  ClienteLocal c;
  abre_sesion(c, 1, "ZX9Q");
  std::vector<Bytes> us = host->unidades(1);
  ASSERT_FALSE(us.empty());
  const std::string p = a_ascii(us[0]);
  ASSERT_GT(p.size(), 40u);
  EXPECT_EQ(std::stoi(p.substr(0, 4)), static_cast<int>(p.size()) - 1) << p;
  EXPECT_EQ(p.substr(4, 4), "ZX9Q");
  EXPECT_EQ(p.substr(8, 2), "00");
  char hoy[8];
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(hoy, sizeof hoy, "%y%m%d", &local);
  EXPECT_EQ(p.substr(10, 6), hoy);
  EXPECT_EQ(p.substr(16, 6).find_first_not_of("0123456789"), std::string::npos);
  EXPECT_EQ(p.substr(22, 9), "000000007");
  EXPECT_EQ(p.substr(31, 4), "SST;");
  const std::string fin = std::string(";") + GetParam().esperado + ";.";
  ASSERT_GE(p.size(), fin.size());
  EXPECT_EQ(p.substr(p.size() - fin.size()), fin) << p;
  const std::string version = p.substr(35, p.size() - 35 - fin.size());
  EXPECT_FALSE(version.empty());
  EXPECT_NE(agente->log().find("VERSION=[" + version + "]"), std::string::npos) << version;
}

INSTANTIATE_TEST_SUITE_P(KorId, PresentacionTest,
                         ::testing::Values(CasoKorId{"sin_archivo", nullptr, "0000000000"},
                                           CasoKorId{"completo", "1234567890resto", "1234567890"},
                                           CasoKorId{"corto", "98765", "9876500000"}),
                         [](const ::testing::TestParamInfo<CasoKorId>& i) { return std::string(i.param.nombre); });

struct CasoRespuesta {
  char cifrado;
  int tipo_esperado;
};

class RespuestaTest : public RelayTest, public ::testing::WithParamInterface<CasoRespuesta> {
 protected:
  void preparar_instancia() override { agente->escribe_kor_id("0000000000-resto-del-archivo"); }
};

// Before the reply records travel one by one, in order; the reply rewrites
// KOR.id (without truncating it) and is not delivered; from then on an MCAS
// agent sends blocks (type 1, or type 2 enciphered after an "S" reply) that
// carry every record once and in order.
TEST_P(RespuestaTest, UnoAUnoHastaLaRespuestaLuegoBloques) {
  host.reset(new HostFalso());
  host->set_respuesta(0, "0007654321", "250314");
  arranca({{"ROL", "MCAS"}, {"TMAX", "150"}});
  ClienteLocal c;
  abre_sesion(c);

  std::vector<Bytes> antes;
  for (int i = 0; i < 5; ++i) antes.push_back(registro("AB12", "ANTES-" + std::to_string(i), 60 + i));
  for (const auto& r : antes) c.envia(r);
  ASSERT_TRUE(host->espera_unidades(1, 1 + 1 + antes.size(), 10000));
  std::vector<Bytes> us = host->unidades(1);
  ASSERT_EQ(us.size(), 2 + antes.size());
  EXPECT_EQ(us[1], primer);
  for (size_t i = 0; i < antes.size(); ++i) EXPECT_EQ(us[2 + i], antes[i]) << i;

  host->set_respuesta(GetParam().cifrado, "0007654321", "250314");
  host->responde(1);
  ASSERT_TRUE(espera([&] { return agente->lee_kor_id().substr(0, 10) == "0007654321"; }, 5000));
  EXPECT_EQ(agente->lee_kor_id(), "0007654321-resto-del-archivo");
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7 (0007654321)", 5000));

  std::vector<Bytes> despues;
  Bytes lote;
  serie(despues, lote, "DESPUES-", 40, 100);
  c.envia(lote);
  ASSERT_TRUE(espera([&] { return host->registros(1).size() >= 1 + antes.size() + despues.size(); }, 10000));
  us = host->unidades(1);
  int bloques = 0;
  for (size_t i = 2 + antes.size(); i < us.size(); ++i) {
    EXPECT_EQ(tipo_bloque(us[i]), GetParam().tipo_esperado);
    ++bloques;
  }
  EXPECT_GE(bloques, 1);
  bool ok = false;
  std::vector<Bytes> todos = host->registros(1, &ok);
  EXPECT_TRUE(ok);
  std::vector<Bytes> esperados{primer};
  esperados.insert(esperados.end(), antes.begin(), antes.end());
  esperados.insert(esperados.end(), despues.begin(), despues.end());
  EXPECT_EQ(todos, esperados);
  // The reply never reaches the client.
  EXPECT_FALSE(c.espera_bytes(1, 300));
}

INSTANTIATE_TEST_SUITE_P(Cifrado, RespuestaTest, ::testing::Values(CasoRespuesta{'N', 1}, CasoRespuesta{'S', 2}),
                         [](const ::testing::TestParamInfo<CasoRespuesta>& i) {
                           return std::string(1, i.param.cifrado);
                         });

}  // namespace
}  // namespace relay_prueba
