// Record connections' sessions in this process: the real Client_Accept on
// its own reactor thread with typed settings, the test's host on loopback
// (it answers the presentation with its 0007 reply) and loopback clients;
// no agent process. Records both ways, a block each way, the end of a
// session from either side, and queues that fill when one side stops reading.
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <thread>

#include "sesion/sesion_registro.h"

namespace sesion_prueba {
namespace {

// ---- records and blocks both ways -------------------------------------------

struct CasoSesion {
  const char* rol;
  char cifrado;  // the host's reply: 'N' or 'S' (blocks enciphered)
};

std::ostream& operator<<(std::ostream& o, const CasoSesion& c) { return o << c.rol << "/" << c.cifrado; }

class AmbosSentidosTest : public SesionRegistro, public ::testing::WithParamInterface<CasoSesion> {};

// After the reply: the client's records reach the host whole, once and in
// order (an "MCAS" session gathers them into blocks, type 1, or type 2
// enciphered with the session key after an "S" reply; the others send them
// as they are); the host's records and a block (type 1, or type 2
// enciphered) reach the client as records ("MCNG" gathers them into blocks
// of its own, enciphered after an "S" reply).
TEST_P(AmbosSentidosTest, RegistrosYUnBloqueEnCadaSentido) {
  const CasoSesion caso = GetParam();
  const std::string rol = caso.rol;
  host->set_respuesta(caso.cifrado, "0000000321", FECHA);
  arranca(ajustes(rol));
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(espera_respuesta());
  const Bytes clave = caso.cifrado == 'S' ? clave_de(FECHA) : Bytes();

  std::vector<Bytes> al_host{primer};
  Bytes lote;
  serie(al_host, lote, "CLIENTE-", 30, 60, 7);
  c.envia(lote);

  std::vector<Bytes> al_cliente;
  for (int i = 0; i < 6; ++i) al_cliente.push_back(registro("AB12", "HOST-" + std::to_string(i), 50 + 11 * i));
  host->envia(0, al_cliente[0] + al_cliente[1]);
  host->envia(0, bloque_de({al_cliente[2], al_cliente[3], al_cliente[4]}, clave.empty() ? 1 : 2, clave));
  host->envia(0, al_cliente[5]);

  bool ok = false;
  ASSERT_TRUE(espera([&] { return host->registros(0).size() >= al_host.size(); }, 5000));
  EXPECT_EQ(host->registros(0, &ok), al_host);
  EXPECT_TRUE(ok);
  const std::vector<Bytes> us = host->unidades(0);
  ASSERT_GE(us.size(), 2u);
  // The first record leaves as it is when it went before the reply was
  // taken, else inside the first block.
  for (size_t i = (us[1] == primer ? 2 : 1); i < us.size(); ++i) {
    if (rol == "MCAS")
      EXPECT_EQ(tipo_bloque(us[i]), clave.empty() ? 1 : 2) << i;
    else
      EXPECT_EQ(tipo_bloque(us[i]), 0) << i;
  }

  int bloques = 0, tipo2 = 0;
  ASSERT_TRUE(espera([&] { return registros_cliente(c, clave, &ok, &bloques).size() >= al_cliente.size(); }, 5000));
  EXPECT_EQ(registros_cliente(c, clave, &ok, &bloques, &tipo2), al_cliente);
  EXPECT_TRUE(ok);
  if (rol == "MCNG") {
    EXPECT_GE(bloques, 1);
    EXPECT_EQ(tipo2 > 0, !clave.empty());
  } else {
    Bytes todo;
    for (const auto& r : al_cliente) todo += r;
    EXPECT_EQ(c.recibido(), todo);
  }
}

INSTANTIATE_TEST_SUITE_P(Rol, AmbosSentidosTest,
                         ::testing::Values(CasoSesion{"MCAS", 'N'}, CasoSesion{"MCAS", 'S'}, CasoSesion{"NGMC", 'N'},
                                           CasoSesion{"NGMC", 'S'}, CasoSesion{"MCNG", 'S'}),
                         [](const ::testing::TestParamInfo<CasoSesion>& i) {
                           return std::string(i.param.rol) + "_" + i.param.cifrado;
                         });

// ---- each session follows its own host's reply ---------------------------------

// The types of the units a host link received after the presentation (0: a
// record as it is, 1 or 2: a block).
std::vector<int> tipos_tras_presentacion(const HostFalso& h, int i) {
  std::vector<int> tipos;
  const std::vector<Bytes> us = h.unidades(i);
  for (size_t k = 1; k < us.size(); ++k) tipos.push_back(tipo_bloque(us[k]));
  return tipos;
}

// After a first session that took an "S" reply, the next session of the
// connection sends its records as they are until its own host has answered
// (no block gathered over TMAX, nothing enciphered with the earlier key);
// after its own "N" reply it gathers them into plain blocks.
TEST_F(SesionRegistro, LaSesionSiguienteEsperaSuPropiaRespuestaParaAgrupar) {
  host->set_respuesta('S', "0000000055", FECHA);
  arranca(ajustes("MCAS"));
  {
    ClienteLocal c;
    abre_sesion(c);
    ASSERT_TRUE(espera_respuesta(1));
    c.cierra();
    ASSERT_TRUE(host->espera_cierre(0, 5000));
    ASSERT_TRUE(sesion_liberada());
  }
  host->set_respuesta(0);
  reabre();
  ClienteLocal c;
  ASSERT_TRUE(c.conecta(puerto_local, 5000));
  c.envia(primer);
  ASSERT_TRUE(host->espera_unidades(1, 2, 5000));
  EXPECT_EQ(host->unidades(1)[1], primer) << "the first record went in a block before this session's reply";

  host->responde(1);
  ASSERT_TRUE(espera_respuesta(2));
  const Bytes siguiente = registro("AB12", "SIGUIENTE", 60);
  c.envia(siguiente);
  ASSERT_TRUE(espera([&] { return host->registros(1).size() >= 2; }, 5000));
  EXPECT_EQ(host->registros(1), (std::vector<Bytes>{primer, siguiente}));
  EXPECT_EQ(tipos_tras_presentacion(*host, 1), (std::vector<int>{0, 1}));
}

// A second connection with its own host and acceptor (connection 2).
struct OtraConexion {
  explicit OtraConexion(const std::string& rol) {
    AjustesConexion a = ajustes_de_prueba(host.puerto());
    a.conexion = 2;
    a.rol = rol;
    a.tmax_local = 100;
    a.tmax_host = 100;
    puerto_local = std::atoi(a.puerto_local.c_str());
    acceptor.reset(new Client_Accept(a, reactor.reactor(), a.es_mcas() ? 1 : 0, nullptr));
  }
  HostFalso host;
  HiloReactor reactor;
  int puerto_local = 0;
  std::unique_ptr<Client_Accept> acceptor;  // goes first: ends its sessions
};

// Two connections' sessions at once, neither host answering at first. B's
// "S" reply leaves A's records going as they are; A's own "N" reply then
// makes A gather plain blocks and leaves B gathering enciphered ones.
TEST_F(SesionRegistro, LaRespuestaDeOtraConexionNoCambiaLaSesion) {
  host->set_respuesta(0);
  arranca(ajustes("MCAS"));
  OtraConexion b("MCAS");
  b.host.set_respuesta(0);
  ASSERT_EQ(b.acceptor->iniciar(), 0);
  ASSERT_EQ(b.acceptor->open(), 0);

  ClienteLocal ca, cb;
  abre_sesion(ca);
  ASSERT_TRUE(cb.conecta(b.puerto_local, 5000));
  const Bytes primer_b = registro("AB12", "PRIMERO-B", 40);
  cb.envia(primer_b);
  ASSERT_TRUE(host->espera_unidades(0, 2, 5000));
  ASSERT_TRUE(b.host.espera_unidades(0, 2, 5000));

  b.host.set_respuesta('S', "0000000077", FECHA);
  b.host.responde(0);
  ASSERT_TRUE(espera_respuesta(1));
  const Bytes a1 = registro("AB12", "A-1", 50);
  ca.envia(a1);
  ASSERT_TRUE(host->espera_unidades(0, 3, 5000));
  EXPECT_EQ(host->unidades(0)[2], a1) << "A's record went in a block after B's reply";

  host->set_respuesta('N', "0000000055", FECHA);
  host->responde(0);
  ASSERT_TRUE(espera_respuesta(2));
  const Bytes a2 = registro("AB12", "A-2", 50);
  const Bytes b1 = registro("AB12", "B-1", 50);
  ca.envia(a2);
  cb.envia(b1);
  ASSERT_TRUE(espera([&] { return host->registros(0).size() >= 3; }, 5000));
  ASSERT_TRUE(espera([&] { return b.host.unidades(0).size() >= 3; }, 5000));
  EXPECT_EQ(host->registros(0), (std::vector<Bytes>{primer, a1, a2}));
  EXPECT_EQ(tipos_tras_presentacion(*host, 0), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(tipos_tras_presentacion(b.host, 0), (std::vector<int>{0, 2}));
  bool ok = false;
  EXPECT_EQ(b.host.registros(0, &ok), (std::vector<Bytes>{primer_b, b1}));
  EXPECT_TRUE(ok);
}

// The longest record four length digits can say travels whole.
TEST_F(SesionRegistro, RegistroMasLargoLlegaEntero) {
  arranca(ajustes("NGMC"), 100);
  ClienteLocal c;
  abre_sesion(c);
  const Bytes largo = registro("AB12", "LARGO", 10000);
  c.envia(largo);
  ASSERT_TRUE(host->espera_unidades(0, 3, 5000));
  EXPECT_EQ(host->unidades(0).back(), largo);
}

// KOR.id is read and rewritten in the instance root the settings name, not in
// the working folder: the presentation carries the identifier found there,
// and the host's session number replaces it.
TEST_F(SesionRegistro, KorIdEnLaRaizDeLaInstancia) {
  std::string raiz = std::string(std::getenv("TRAMEX_PRUEBA_RAIZ")) + "/raiz-XXXXXX";
  ASSERT_NE(mkdtemp(&raiz[0]), nullptr);
  const auto kor_id = [&raiz] {
    std::ifstream f(raiz + "/KOR.id", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  };
  std::ofstream(raiz + "/KOR.id", std::ios::binary) << "0000123456";
  host->set_respuesta('N', "0000000321", FECHA);
  AjustesConexion a = ajustes("NGMC");
  a.raiz = raiz;
  arranca(a);
  ClienteLocal c;
  abre_sesion(c);
  const std::string presentacion = a_ascii(host->unidades(0)[0]);
  EXPECT_NE(presentacion.find(";0000123456;."), std::string::npos) << presentacion;
  ASSERT_TRUE(espera_respuesta());
  EXPECT_TRUE(espera([&] { return kor_id() == "0000000321"; }, 5000)) << kor_id();
}

// ---- the end of a session, and full queues ------------------------------------

class FinSesionTest : public SesionRegistro, public ::testing::WithParamInterface<const char*> {};

// The host leaves: the client's connection is closed and the session is
// released.
TEST_P(FinSesionTest, HostQueSeVaCierraAlClienteYLiberaLaSesion) {
  host->set_respuesta('N', "0000000055", FECHA);
  arranca(ajustes(GetParam()));
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(espera_respuesta());
  host->cierra(0);
  EXPECT_TRUE(c.espera_cierre(5000));
  EXPECT_TRUE(sesion_liberada());
}

// The client leaves: what it sent just before still reaches the host, then
// the host link is closed and the session released.
TEST_P(FinSesionTest, ClienteQueSeVaCierraElHostYLiberaLaSesion) {
  host->set_respuesta('N', "0000000055", FECHA);
  arranca(ajustes(GetParam()));
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(espera_respuesta());
  const Bytes ultimo = registro("AB12", "ULTIMO", 70);
  c.envia(ultimo);
  c.cierra();
  EXPECT_TRUE(host->espera_cierre(0, 5000));
  EXPECT_EQ(host->registros(0), (std::vector<Bytes>{primer, ultimo}));
  EXPECT_TRUE(sesion_liberada());
}

// A client that never reads again: once the queue towards it has stayed
// full for TIME_QUEUE (one second) the session ends with its log line, the
// host link is closed and the session released.
TEST_P(FinSesionTest, ClienteQueNoLeeTerminaLaSesionTrasTimeQueue) {
  ClienteLocal c;
  c.sin_lectura();
  ASSERT_NO_FATAL_FAILURE(sesion_de_carga(c, GetParam(), 1, 5));
  Bytes flujo;
  rafaga(20000, &flujo, 5);
  const auto inicio = std::chrono::steady_clock::now();
  EnvioEnHilo envio([&] { host->envia(0, flujo); }, [&] { host->cierra(0); });
  ASSERT_TRUE(espera([&] { return cuenta_log("ERROR ENCOLANDO DATOS PARA LOCAL") > 0; }, 10000))
      << "the session never ended";
  EXPECT_GE(std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - inicio).count(),
            1000)
      << "ended before its queue had been full for TIME_QUEUE";
  EXPECT_TRUE(host->espera_cierre(0, 5000));
  envio.termina();
  EXPECT_TRUE(sesion_liberada());
}

// A host that never reads again: the session's send to it times out after
// TIMEOUT (one second), the session ends with its log line and the client's
// connection is closed; what reached the host is whole, in order, never twice.
TEST_P(FinSesionTest, HostQueNoLeeTerminaLaSesionTrasTimeout) {
  ClienteLocal c;
  ASSERT_NO_FATAL_FAILURE(sesion_de_carga(c, GetParam(), 30, 1));
  Bytes flujo;
  std::vector<Bytes> rs = rafaga(20000, &flujo, 13);
  rs.insert(rs.begin(), primer);
  host->pausa_lectura(0, true);
  {
    EnvioEnHilo envio([&] { c.envia(flujo); }, [&] { c.corta(); });
    ASSERT_TRUE(espera([&] { return cuenta_log("ERROR enviando a HOST Puerto Remoto") > 0; }, 10000))
        << "the send never timed out";
    EXPECT_TRUE(c.espera_cierre(5000)) << "the client of the dead session stays connected";
  }
  EXPECT_EQ(cuenta_log("ERROR enviando a HOST Puerto Remoto"), 1);
  host->pausa_lectura(0, false);
  ASSERT_TRUE(host->espera_cierre(0, 5000));
  bool ok = false;
  const std::vector<Bytes> vistos = host->registros(0, &ok);
  EXPECT_TRUE(ok);
  ASSERT_LE(vistos.size(), rs.size());
  EXPECT_EQ(vistos, std::vector<Bytes>(rs.begin(), rs.begin() + static_cast<long>(vistos.size())));
  EXPECT_TRUE(sesion_liberada());
}

INSTANTIATE_TEST_SUITE_P(Rol, FinSesionTest, ::testing::Values("MCAS", "NGMC"));

}  // namespace
}  // namespace sesion_prueba
