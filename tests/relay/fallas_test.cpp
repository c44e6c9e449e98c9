// Faults against the running agent: the identity file in every bad state,
// a client that sends impossible lengths, a client that stops reading. In
// each case the agent logs the stated line, ends only the session
// concerned, stays up and serves the next client.
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "relay/base_relay.h"

namespace relay_prueba {
namespace {

// ---- KOR.id when the host's reply rewrites it -----------------------------------

struct CasoKorId {
  const char* nombre;
  // Prepares the instance folder (root is the agent's working folder).
  void (*prepara)(const std::string& raiz);
  bool sin_dac;                         // agent without the superuser's file rights
  std::vector<const char*> lineas;      // log lines that must appear
  std::vector<const char*> ausentes;    // log lines that must not
  const char* contenido;                // KOR.id afterwards (null: not checked)
  bool sesion_sigue;                    // records still reach the host
};

void con_kor_id(const std::string& raiz, const char* texto, mode_t modo) {
  const std::string ruta = raiz + "/KOR.id";
  FILE* f = std::fopen(ruta.c_str(), "wb");
  if (!f) return;
  std::fputs(texto, f);
  std::fclose(f);
  ::chmod(ruta.c_str(), modo);
}

const CasoKorId kCasosKorId[] = {
    {"ausente", [](const std::string&) {}, false, {"Respuesta a msj 7 (0007654321)"}, {"Abriendo el archivo"},
     "0007654321", true},
    // Denied (EACCES): removed and created again, without the old tail.
    {"solo_lectura", [](const std::string& r) { con_kor_id(r, "1111111111-resto", 0444); }, true,
     {"ERROR: 13 Abriendo el archivo KOR.id", "ERROR: 13 Actualizando nro. de sesion en KOR.id",
      "ERROR: 13 antes remove KOR.id", "ERROR: 13 despues remove KOR.id",
      ": Actualizado nro. de sesion en nuevo KOR.id"},
     {"falla reopen"}, "0007654321", true},
    // Denied and the folder does not let it be replaced: the reader ends.
    {"carpeta_protegida",
     [](const std::string& r) {
       con_kor_id(r, "1111111111", 0444);
       ::chmod(r.c_str(), 0555);
     },
     true, {"ERROR: 13 Abriendo el archivo KOR.id", "ERROR: 13 falla reopen KOR.id"}, {}, "1111111111", false},
    // A folder in its place: logged, not removed, the session goes on.
    {"directorio", [](const std::string& r) { ::mkdir((r + "/KOR.id").c_str(), 0755); }, false,
     {"ERROR:: lectura KOR.id 21", "ERROR: 21 Abriendo el archivo KOR.id"}, {"antes remove"}, nullptr, true},
};

class KorIdTest : public RelayTest, public ::testing::WithParamInterface<CasoKorId> {
 protected:
  void preparar_instancia() override {
    GetParam().prepara(agente->raiz());
    if (GetParam().sin_dac) agente->sin_permiso_de_superusuario();
  }
  void TearDown() override {
    if (agente) ::chmod(agente->raiz().c_str(), 0755);
    RelayTest::TearDown();
  }
};

TEST_P(KorIdTest, ReplyRewritesIdentityOrLogsWhyNot) {
  const CasoKorId& caso = GetParam();
  host.reset(new HostFalso());
  host->set_respuesta('N', "0007654321", "250314");
  arranca({});
  ClienteLocal c;
  abre_sesion(c);
  host->responde(1);
  for (const char* l : caso.lineas) EXPECT_TRUE(agente->espera_log(l, 15000)) << l;
  for (const char* l : caso.ausentes) EXPECT_EQ(agente->log().find(l), std::string::npos) << l;
  if (caso.contenido) {
    // The reply's line is logged just before the file is written: wait for it.
    std::string visto = agente->lee_kor_id();
    for (int ms = 0; ms < 5000 && visto != caso.contenido; ms += 20) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      visto = agente->lee_kor_id();
    }
    EXPECT_EQ(visto, caso.contenido);
  }

  const Bytes despues = registro("AB12", "TRAS-LA-RESPUESTA", 50);
  c.envia(despues);
  if (caso.sesion_sigue) {
    ASSERT_TRUE(host->espera_unidades(1, 3, 15000)) << agente->log();
    const std::vector<Bytes> us = host->unidades(1);
    EXPECT_EQ(us.back(), despues);
  }
  EXPECT_TRUE(agente->vivo());
}

INSTANTIATE_TEST_SUITE_P(Estado, KorIdTest, ::testing::ValuesIn(kCasosKorId),
                         [](const ::testing::TestParamInfo<CasoKorId>& i) { return std::string(i.param.nombre); });

class FallaTest : public RelayTest {};

// ---- a client that sends an impossible length -----------------------------------

struct CasoLongitud {
  const char* nombre;
  Bytes unidad;
  const char* rol;
};

class LongitudTest : public FallaTest, public ::testing::WithParamInterface<CasoLongitud> {};

// The record before the bad one is delivered once (also when it waits in a
// block being gathered); the session ends with its line (both connections
// closed); the next client gets a session of its own.
TEST_P(LongitudTest, SessionEndsNextClientServed) {
  host.reset(new HostFalso());
  arranca({{"ROL", GetParam().rol}, {"TMAX", "1000"}});
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));
  const Bytes bueno = registro("AB12", "ANTES-DEL-FALLO", 30);
  c.envia(bueno + GetParam().unidad + registro("AB12", "NUNCA", 30));
  ASSERT_TRUE(agente->espera_log("ERROR LONGITUD DE REGISTRO INVALIDA", 5000));
  EXPECT_TRUE(c.espera_cierre(5000));
  EXPECT_EQ(agente->cuenta_log("ERROR LONGITUD DE REGISTRO INVALIDA"), 1) << "the refused unit was looked at again";
  EXPECT_TRUE(host->espera_cierre(1, 5000));
  // As a record, or inside the block gathered before the bad unit.
  EXPECT_EQ(host->registros(1), (std::vector<Bytes>{primer, bueno}));
  EXPECT_TRUE(agente->vivo());

  ClienteLocal otro;
  segunda_sesion(otro);
  ida_y_vuelta(otro, 3);
}

INSTANTIATE_TEST_SUITE_P(Unidad, LongitudTest,
                         ::testing::Values(CasoLongitud{"ceros", a_ebcdic("0000") + a_ebcdic("X"), "NGMC"},
                                           CasoLongitud{"ascii", Bytes("0030X") + Bytes(26, 'x'), "NGMC"},
                                           CasoLongitud{"letras", a_ebcdic("ABCDX") + a_ebcdic("YYYYYYYYYY"), "NGMC"},
                                           CasoLongitud{"ceros_agregando", a_ebcdic("0000") + a_ebcdic("X"), "MCAS"}),
                         [](const ::testing::TestParamInfo<CasoLongitud>& i) { return std::string(i.param.nombre); });

// ---- a client that stops reading ------------------------------------------------

// The host's blocks are decoded and written to a client that reads nothing:
// each write times out after TIMEOUT seconds; after the tenth the session
// ends with its lines, and the agent serves the next client.
TEST_F(FallaTest, ClientNotReadingEndsSessionAfterTenTimeouts) {
  host.reset(new HostFalso());
  arranca({{"TIMEOUT", "1"}, {"TCP_SNDBUF", "4096"}});
  ClienteLocal c;
  c.sin_lectura();
  abre_sesion(c);
  std::vector<Bytes> regs;
  for (int i = 0; i < 40; ++i) regs.push_back(registro("AB12", "DEL-HOST-" + std::to_string(i), 1000));
  Bytes crudo;
  for (const auto& r : regs) crudo += r;
  const Bytes bloque = bloque_de(regs, 1);
  ASSERT_FALSE(bloque.empty());
  for (int i = 0; i < 40; ++i) host->envia(1, bloque);

  ASSERT_TRUE(agente->espera_log("TIMEOUT EN ESCRITURA SUPERO 10 REINTENTOS", 40000)) << agente->log();
  EXPECT_GE(agente->cuenta_log("TIMEOUT EN ESCRITURA ..REINTENTANDO"), 9);
  EXPECT_TRUE(agente->espera_log("::svc()=>ERROR ENVIANDO A H=", 5000));
  EXPECT_TRUE(host->espera_cierre(1, 10000));
  EXPECT_TRUE(agente->vivo());

  ClienteLocal otro;
  segunda_sesion(otro);
  host->envia(3, bloque);
  ASSERT_TRUE(otro.espera_bytes(crudo.size(), 10000)) << agente->log();
  EXPECT_EQ(otro.recibido(), crudo);
}

// ---- absurd settings ------------------------------------------------------------

struct CasoAjuste {
  const char* nombre;
  std::map<std::string, std::string> ajustes;
};

class AjusteAbsurdoTest : public FallaTest, public ::testing::WithParamInterface<CasoAjuste> {};

// Each value falls back to something that works: the agent starts, relays
// a client's records in order both ways and stays up.
TEST_P(AjusteAbsurdoTest, AgentStillRelays) {
  host.reset(new HostFalso());
  arranca(GetParam().ajustes);
  ClienteLocal c;
  abre_sesion(c);
  std::vector<Bytes> regs;
  Bytes lote;
  serie(regs, lote, "AJUSTE-", 5, 40, 1);
  c.envia(lote);
  ASSERT_TRUE(host->espera_unidades(1, 2 + regs.size(), 5000)) << agente->log();
  const std::vector<Bytes> us = host->unidades(1);
  ASSERT_EQ(us.size(), 2 + regs.size());
  for (size_t i = 0; i < regs.size(); ++i) EXPECT_EQ(us[2 + i], regs[i]) << i;
  host->envia(1, regs[0]);
  ASSERT_TRUE(c.espera_bytes(regs[0].size(), 5000)) << agente->log();
  EXPECT_EQ(c.recibido(), regs[0]);
  EXPECT_TRUE(agente->vivo());
}

INSTANTIATE_TEST_SUITE_P(
    Zevkor, AjusteAbsurdoTest,
    ::testing::Values(CasoAjuste{"mmax_cero", {{"MMAX", "0"}}}, CasoAjuste{"mmax_negativo", {{"MMAX", "-5"}}},
                      CasoAjuste{"tmax_cero", {{"TMAX", "0"}}}, CasoAjuste{"conexiones_50", {{"CONEXIONES", "50"}}},
                      CasoAjuste{"timeout_cero", {{"TIMEOUT", "0"}}},
                      CasoAjuste{"time_queue_cero", {{"TIME_QUEUE", "0"}}},
                      CasoAjuste{"mmax_diez", {{"MMAX", "10"}}}),
    [](const ::testing::TestParamInfo<CasoAjuste>& i) { return std::string(i.param.nombre); });

// ---- MMAX below the size of a record -------------------------------------------------

struct CasoMmax {
  const char* nombre;
  const char* rol;
  bool desde_host;  // the record comes from the host (else from the client)
};

class MmaxChicoTest : public FallaTest, public ::testing::WithParamInterface<CasoMmax> {};

// With MMAX = 10 a record cannot fit any block of the aggregating roles: the
// record is refused with a line naming its size, only that session ends
// (both of its connections closed), nothing of the record travels, and the
// next client gets a session of its own.
TEST_P(MmaxChicoTest, RegistroMayorTerminaSoloLaSesion) {
  const CasoMmax& caso = GetParam();
  host.reset(new HostFalso());
  arranca({{"MMAX", "10"}, {"ROL", caso.rol}});
  ClienteLocal c;
  abre_sesion(c);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));
  const Bytes grande = registro("AB12", "GRANDE", 40);
  if (caso.desde_host)
    host->envia(1, grande);
  else
    c.envia(grande);
  ASSERT_TRUE(agente->espera_log("ERROR UNIDAD DE 40 BYTES MAYOR QUE MMAX=10", 5000)) << agente->log();
  EXPECT_TRUE(c.espera_cierre(10000));
  EXPECT_TRUE(host->espera_cierre(1, 10000));
  EXPECT_EQ(agente->cuenta_log("MAYOR QUE MMAX"), 1) << "the refused unit was looked at again";
  EXPECT_EQ(host->registros(1), std::vector<Bytes>{primer});
  EXPECT_EQ(c.recibido(), Bytes());
  EXPECT_TRUE(agente->vivo());
  ClienteLocal otro;
  segunda_sesion(otro);
}

INSTANTIATE_TEST_SUITE_P(Rol, MmaxChicoTest,
                         ::testing::Values(CasoMmax{"agrega_hacia_host", "MCAS", false},
                                           CasoMmax{"agrega_hacia_cliente", "MCNG", true}),
                         [](const ::testing::TestParamInfo<CasoMmax>& i) { return std::string(i.param.nombre); });

// ---- ports out of range ------------------------------------------------------------

struct CasoPuerto {
  const char* nombre;
  const char* clave;
  const char* valor;
  const char* linea;  // the failure that follows the refusal
};

class PuertoInvalidoTest : public FallaTest, public ::testing::WithParamInterface<CasoPuerto> {};

// A port that is not 1..65535 is refused with a line naming the key and its
// value; the agent stays up, keeps retrying as for an unreachable host or a
// listener that cannot open, and listens on no port at all (a wrapped value
// would have opened some other port without a word).
TEST_P(PuertoInvalidoTest, RechazadoSinEscucharOtroPuerto) {
  const CasoPuerto& caso = GetParam();
  host.reset(new HostFalso());
  arranca({{caso.clave, caso.valor}}, "127.0.0.1", false);
  const std::string rechazo = std::string("ERROR puerto invalido ") + caso.clave + "=[" + caso.valor + "]";
  ASSERT_TRUE(agente->espera_log(rechazo, 10000)) << agente->log();
  ASSERT_TRUE(agente->espera_log(caso.linea, 10000)) << agente->log();
  // Long enough for a retry of the host connection (TRECONEXION is 1 s).
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  EXPECT_TRUE(agente->vivo());
  EXPECT_EQ(agente->puertos_en_escucha(), std::vector<int>{});
  if (std::string(caso.clave) == "PORTTARGET_1") {
    EXPECT_EQ(host->conexiones(), 0);
  }
  EXPECT_EQ(agente->detiene(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Zevkor, PuertoInvalidoTest,
    ::testing::Values(CasoPuerto{"local_cero", "PORTSOURCE_1", "0", "ERROR PROBLEMAS EN EL ESCUCHA"},
                      CasoPuerto{"local_65536", "PORTSOURCE_1", "65536", "ERROR PROBLEMAS EN EL ESCUCHA"},
                      CasoPuerto{"local_negativo", "PORTSOURCE_1", "-1", "ERROR PROBLEMAS EN EL ESCUCHA"},
                      CasoPuerto{"local_letras", "PORTSOURCE_1", "7001x", "ERROR PROBLEMAS EN EL ESCUCHA"},
                      CasoPuerto{"host_65536", "PORTTARGET_1", "65536", "host remoto no responde"},
                      CasoPuerto{"host_negativo", "PORTTARGET_1", "-1", "host remoto no responde"},
                      CasoPuerto{"host_letras", "PORTTARGET_1", "abc", "host remoto no responde"}),
    [](const ::testing::TestParamInfo<CasoPuerto>& i) { return std::string(i.param.nombre); });

// A valid port is the one listened on, and the only one.
TEST_F(FallaTest, EscuchaSoloSuPuerto) {
  host.reset(new HostFalso());
  arranca({});
  EXPECT_EQ(agente->puertos_en_escucha(), std::vector<int>{puerto_local});
}

// ---- the log folder refuses the day's rotation ----------------------------------------

// An existing log whose header carries an earlier process date: the agent's
// first line moves it aside under that date, unless the move is refused.
void log_de_otro_dia(const std::string& raiz) {
  std::ofstream f(raiz + "/log/ZEVKOR.log", std::ios::binary);
  f << "***    FECHA DE PROCESO 01/01/2020    ***\n"
    << "LINEA-DEL-DIA-ANTERIOR\n";
}

struct CasoRotacion {
  const char* nombre;
  const char* logbuf;  // synchronous or written by the log thread
  void (*prepara)(const std::string& raiz);
  bool sin_dac;        // agent without the superuser's file rights
  const char* error;   // what the refused move reports
};

class RotacionTest : public FallaTest, public ::testing::WithParamInterface<CasoRotacion> {
 protected:
  void preparar_instancia() override {
    log_de_otro_dia(agente->raiz());
    GetParam().prepara(agente->raiz());
    if (GetParam().sin_dac) agente->sin_permiso_de_superusuario();
  }
  void TearDown() override {
    if (agente) ::chmod((agente->raiz() + "/log").c_str(), 0755);
    FallaTest::TearDown();
  }
};

// The day's file cannot be moved aside: the rotation is given up once, with
// its lines in the log and on standard error, the same file goes on (the
// earlier day's lines stay in it), no further rotation is tried on each
// line, and the agent relays both ways and stops cleanly.
TEST_P(RotacionTest, MismoArchivoSigueYElAgenteRelaya) {
  const CasoRotacion& caso = GetParam();
  host.reset(new HostFalso());
  arranca({{"LOGBUF", caso.logbuf}});
  ClienteLocal c;
  abre_sesion(c);
  ida_y_vuelta(c, 1);
  ASSERT_TRUE(agente->espera_log("Respuesta a msj 7", 5000));

  const std::string l = agente->log();
  EXPECT_NE(l.find("LINEA-DEL-DIA-ANTERIOR"), std::string::npos) << "the earlier day's lines were lost";
  EXPECT_EQ(agente->cuenta_log(std::string("*** REBOBINADO ERROR- ") + caso.error), 1);
  EXPECT_EQ(agente->cuenta_log("*** REBOBINADO + "), 1) << "rotation tried again";
  EXPECT_NE(agente->error_estandar().find("ERROR: ejecutando comando de rebobinado"), std::string::npos);
  struct stat st {};
  const bool movido = ::stat((agente->raiz() + "/log/ZEVKOR.log.20200101").c_str(), &st) == 0 && S_ISREG(st.st_mode);
  EXPECT_FALSE(movido);
  EXPECT_TRUE(agente->vivo());
  EXPECT_EQ(agente->detiene(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Log, RotacionTest,
    ::testing::Values(
        CasoRotacion{"carpeta_solo_lectura", "2", [](const std::string& r) { ::chmod((r + "/log").c_str(), 0555); },
                     true, "ERRNO=13"},
        CasoRotacion{"carpeta_solo_lectura_hilo", "5",
                     [](const std::string& r) { ::chmod((r + "/log").c_str(), 0555); }, true, "ERRNO=13"},
        // The dated name is taken by a folder: the move is refused the same way.
        CasoRotacion{"destino_es_carpeta", "2",
                     [](const std::string& r) {
                       ::mkdir((r + "/log/ZEVKOR.log.20200101").c_str(), 0755);
                       std::ofstream((r + "/log/ZEVKOR.log.20200101/otro").c_str()) << "x";
                     },
                     false, "ERRNO=21"}),
    [](const ::testing::TestParamInfo<CasoRotacion>& i) { return std::string(i.param.nombre); });

}  // namespace
}  // namespace relay_prueba
