// REGZEV_Read and REG_ReadFix over real loopback sockets.
#include <gtest/gtest.h>

#include <ace/Time_Value.h>

#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <chrono>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "agent/proto/lectura_pendiente.h"
#include "agent/proto/reg_read_fix.h"
#include "agent/proto/regzev_read.h"
#include "agent/proto/unidad.h"
#include "entorno_prueba.h"
#include "par_sockets.h"

using prueba::bytes;
using prueba::Par_Sockets;
using prueba::Registro;

namespace {

const std::string LATIDO_EBCDIC = bytes({0xF0, 0xF0, 0xF0, 0xF1, 0x09});

// An EBCDIC record of `total` bytes (L = total - 1), filled with 'A' (0xC1).
std::string registro(int total) {
  std::string r(static_cast<size_t>(total), static_cast<char>(0xC1));
  int l = total - 1;
  r[0] = static_cast<char>(0xF0 + l / 1000);
  r[1] = static_cast<char>(0xF0 + l / 100 % 10);
  r[2] = static_cast<char>(0xF0 + l / 10 % 10);
  r[3] = static_cast<char>(0xF0 + l % 10);
  return r;
}

// ---------------------------------------------------------------- REGZEV_Read

struct CasoRegzev {
  const char* nombre;
  std::string antes;     // written before the call
  int retraso_ms;        // then, after this delay, `despues` is written
  std::string despues;
  bool cerrar;           // the peer closes after writing
  int espera_ms;         // 0: no time limit
  int rc;                // expected result
  int leidos;            // expected bytes placed in the buffer
  const char* en_log;    // a text the log must show ("" for none)
};

class RegzevRead : public ::testing::TestWithParam<CasoRegzev> {};

TEST_P(RegzevRead, Resultado) {
  const CasoRegzev& c = GetParam();
  Par_Sockets par(1 << 20);
  ASSERT_TRUE(par.listo());
  Registro::instancia().marca();
  if (!c.antes.empty()) {
    par.envia(c.antes);
    ASSERT_TRUE(par.espera_pendientes(static_cast<int>(c.antes.size())));
  }
  std::thread tardio;
  if (c.retraso_ms > 0 || c.cerrar) {
    tardio = std::thread([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(c.retraso_ms));
      if (!c.despues.empty()) par.envia(c.despues);
      if (c.cerrar) par.emisor.close_writer();
    });
  }
  std::vector<char> buf(REGZEV_MAX_LECTURA + 16, 0);
  int resultado = 12345, leidos = -1;
  ACE_Time_Value espera(0, c.espera_ms * 1000);
  int rc = REGZEV_Read(buf.data(), par.receptor.get_handle(), resultado, c.espera_ms ? &espera : nullptr,
                       "Prueba", false, &leidos);
  if (tardio.joinable()) tardio.join();
  EXPECT_EQ(rc, c.rc);
  EXPECT_EQ(resultado, c.rc);
  EXPECT_EQ(leidos, c.leidos);
  if (*c.en_log) {
    EXPECT_NE(Registro::instancia().nuevo().find(c.en_log), std::string::npos) << c.en_log;
  }
  // Whatever was read is the start of what was sent, byte for byte.
  std::string enviado = c.antes + c.despues;
  if (leidos > 0) {
    EXPECT_EQ(std::string(buf.data(), static_cast<size_t>(leidos)), enviado.substr(0, leidos));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RegzevRead,
    ::testing::Values(
        CasoRegzev{"LatidoSolo", LATIDO_EBCDIC, 0, "", false, 0, 1, 5, "latido KOR"},
        CasoRegzev{"AsciiNoEsLatido", "0001\x09", 0, "", false, 0, 5, 5, "RECIBIDOS"},
        // Nothing pending: exactly the first five bytes of what comes next.
        CasoRegzev{"NadaPendienteLeeCinco", "", 100, registro(12), false, 0, 5, 5, "bytes por leer [5]"},
        CasoRegzev{"SetentaMilPendientes", std::string(70000, '\xC1'), 0, "", false, 0, 65536, 65536,
                   "bytes por leer [65536]"},
        CasoRegzev{"Registro", registro(30), 0, "", false, 0, 30, 30, "[BYTES=30]"},
        // A heartbeat with data behind it: still 1, and the caller learns the
        // full count so it drops only the five heartbeat bytes.
        CasoRegzev{"LatidoConDatos", LATIDO_EBCDIC + registro(12), 0, "", false, 0, 1, 17, "latido KOR"},
        CasoRegzev{"Timeout", "", 0, "", false, 100, -2, 0, "TIMEOUT EN LECTURA ..REINTENTANDO"},
        CasoRegzev{"PeerCierra", "", 50, "", true, 0, 0, 0, "=>desconexion"},
        // Three bytes and then silence: they are returned, not dropped.
        CasoRegzev{"ParcialAntesDelTimeout", "", 20, bytes({0xF0, 0xF0, 0xF1}), false, 300, 3, 3, ""},
        CasoRegzev{"ParcialYCierre", "", 20, bytes({0xF0, 0xF0}), true, 0, 2, 2, ""}),
    [](const ::testing::TestParamInfo<CasoRegzev>& i) { return std::string(i.param.nombre); });

TEST(RegzevReadError, SocketInvalidoDaNegativoYLineaDeError) {
  Registro::instancia().marca();
  char buf[16];
  int resultado = 0;
  int rc = REGZEV_Read(buf, ACE_INVALID_HANDLE, resultado, nullptr, "Prueba");
  EXPECT_LT(rc, 0);
  EXPECT_NE(rc, -2);
  EXPECT_NE(Registro::instancia().nuevo().find("ERROR RECIBIENDO HEADER"), std::string::npos);
}

// ---------------------------------------------------------------- REG_ReadFix

std::string fix(const std::string& cuerpo_tags, int body_len_declarado) {
  std::string s = "8=FIX.4.4\x01" "9=" + std::to_string(body_len_declarado) + "\x01" + cuerpo_tags;
  return s;
}

std::string fix_completo(int body_len) {
  // BeginString + body length + body of exactly body_len bytes + checksum.
  std::string body = "35=0" + std::string(static_cast<size_t>(body_len - 5), 'X') + "\x01";
  return fix(body, body_len) + "10=123\x01";
}

struct CasoFix {
  const char* nombre;
  std::string datos;     // written before the call
  int timeout_cfg;       // TIMEOUT setting
  int rc;
  bool es_bloque;
  const char* en_log;
  int quedan;            // bytes that must remain unread on the socket
};

class RegReadFix : public ::testing::TestWithParam<CasoFix> {};

TEST_P(RegReadFix, Resultado) {
  const CasoFix& c = GetParam();
  prueba::Ajuste t("TIMEOUT", std::to_string(c.timeout_cfg).c_str());
  Par_Sockets par(1 << 20);
  ASSERT_TRUE(par.listo());
  Registro::instancia().marca();
  par.envia(c.datos);
  ASSERT_TRUE(par.espera_pendientes(static_cast<int>(c.datos.size())));
  std::vector<char> buf(REG_FIX_MAX + 64, 0);
  bool es_bloque = !c.es_bloque;
  int longitud = 12345;
  int rc = REG_ReadFix(buf.data(), par.receptor.get_handle(), nullptr, es_bloque, longitud, "Prueba", prueba::ajustes().timeout);
  EXPECT_EQ(rc, c.rc);
  EXPECT_EQ(longitud, c.rc);
  if (rc > 0) {
    EXPECT_EQ(es_bloque, c.es_bloque);
    EXPECT_EQ(std::string(buf.data(), static_cast<size_t>(rc)), c.datos.substr(0, static_cast<size_t>(rc)));
  }
  if (*c.en_log) {
    EXPECT_NE(Registro::instancia().nuevo().find(c.en_log), std::string::npos) << c.en_log;
  }
  EXPECT_EQ(par.pendientes(), c.quedan);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RegReadFix,
    ::testing::Values(
        CasoFix{"BloqueAscii", "0025\x01" + std::string(20, 'z'), 5, 25, true, "largo 25", 0},
        CasoFix{"BloqueEbcdic", bytes({0xF0, 0xF0, 0xF2, 0xF5, 0x01}) + std::string(20, 'z'), 5, 25, true,
                "LEYENDO DATOS [HANDLE=", 0},
        CasoFix{"Fix44LongitudCinco", fix_completo(5), 5, 26, false, "largo 26", 0},
        CasoFix{"BloqueSoloCabecera", "0020\x01" + std::string(15, 'z'), 5, 20, true, "TOTAL LEIDO [BYTES=20]", 0},
        CasoFix{"Maximo9993", fix_completo(9969), 5, 9993, false, "largo 9993", 0},
        CasoFix{"Rechazo9994", fix_completo(9970), 5, -1, false, "ERROR LONGITUD (9994),(20),(9993) INVALIDA",
                9994 - 20},
        CasoFix{"BloqueCorto", "0019\x01" + std::string(20, 'z'), 5, -1, true, "ERROR LONGITUD (19),(20),(9993)", 5},
        // No SOH ends the body-length digits inside the header: invalid, and
        // nothing after the header is consumed.
        CasoFix{"SinSohEnCabecera", "8=FIX.4.4\x01" "9=123456789012345", 5, -1, false, "ERROR LONGITUD", 7},
        CasoFix{"CeroEnCabecera", std::string("8=FIX.4.4\x01" "9=5\0\x01", 15) + std::string(10, 'x'), 5, -1, false,
                "ERROR LONGITUD", 5}),
    [](const ::testing::TestParamInfo<CasoFix>& i) { return std::string(i.param.nombre); });

// Cases where the peer's timing matters.
struct Pareja {
  Par_Sockets par{1 << 20};
  std::vector<char> buf = std::vector<char>(REG_FIX_MAX + 64, 0);
  bool es_bloque = false;
  int longitud = 0;
  int lee(const ACE_Time_Value* espera) {
    return REG_ReadFix(buf.data(), par.receptor.get_handle(), espera, es_bloque, longitud, "Prueba", prueba::ajustes().timeout);
  }
};

TEST(RegReadFixTiempos, CabeceraEnDosPartesTrasTimeoutsNoPierdeBytes) {
  prueba::Ajuste t("TIMEOUT", "5");
  Pareja p;
  Registro::instancia().marca();
  const std::string m = fix_completo(5);
  std::thread tardio([&] {
    p.par.envia(m.substr(0, 7));
    std::this_thread::sleep_for(std::chrono::milliseconds(250));
    p.par.envia(m.substr(7));
  });
  ACE_Time_Value espera(0, 50 * 1000);
  int rc = p.lee(&espera);
  tardio.join();
  EXPECT_EQ(rc, 26);
  EXPECT_EQ(std::string(p.buf.data(), 26), m);
  EXPECT_NE(Registro::instancia().nuevo().find("TIMEOUT EN LECTURA ..REINTENTANDO"), std::string::npos);
}

TEST(RegReadFixTiempos, PeerCierraDaCero) {
  Pareja p;
  Registro::instancia().marca();
  p.par.envia("8=FIX");
  p.par.emisor.close_writer();
  EXPECT_EQ(p.lee(nullptr), 0);
  EXPECT_NE(Registro::instancia().nuevo().find("=>desconexion"), std::string::npos);
}

TEST(RegReadFixTiempos, TimeoutNoPositivoEsperaUnSegundoPorElCuerpo) {
  prueba::Ajuste t("TIMEOUT", "0");
  Pareja p;
  const std::string m = fix_completo(5);
  std::thread tardio([&] {
    p.par.envia(m.substr(0, 20));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    p.par.envia(m.substr(20));
  });
  int rc = p.lee(nullptr);
  tardio.join();
  EXPECT_EQ(rc, 26);
}

TEST(RegReadFixTiempos, CuerpoQueNoLlegaDaErrorDeDatos) {
  prueba::Ajuste t("TIMEOUT", "0");
  Pareja p;
  Registro::instancia().marca();
  p.par.envia(fix_completo(5).substr(0, 22));
  int rc = p.lee(nullptr);
  EXPECT_NE(rc, 26);
  EXPECT_LE(rc, 0);
  std::string log = Registro::instancia().nuevo();
  EXPECT_NE(log.find("ERROR RECIBIENDO DATOS"), std::string::npos);
  EXPECT_NE(log.find("REQ=6"), std::string::npos);
}

// ---------------------------------------------------------------- LectorFix

// The log lines written since the last marca(), without their prefixes
// (time and thread id differ from run to run).
std::vector<std::string> lineas_sin_prefijo() {
  std::vector<std::string> r;
  std::stringstream ss(Registro::instancia().nuevo());
  for (std::string l; std::getline(ss, l);) {
    const size_t p = l.find(")==>");
    r.push_back(p == std::string::npos ? l : l.substr(p + 4));
  }
  return r;
}

// Units that arrive together: read through the connection's buffer they come
// out whole, once, in order, after a single socket read, and the log says
// exactly what reading them straight from the socket says.
TEST(LectorFix, UnidadesJuntasSalenEnOrdenTrasUnaLecturaConElMismoLog) {
  prueba::Ajuste t("TIMEOUT", "5");
  const std::vector<std::string> unidades = {fix_completo(5), fix_completo(100), "0025\x01" + std::string(20, 'z'),
                                             fix_completo(9969), fix_completo(40), "0020\x01" + std::string(15, 'y')};
  std::string flujo;
  for (const std::string& u : unidades) flujo += u;
  std::vector<std::vector<std::string>> logs;
  for (bool con_buffer : {false, true}) {
    Par_Sockets par(1 << 20);
    ASSERT_TRUE(par.listo());
    par.envia(flujo);
    ASSERT_TRUE(par.espera_pendientes(static_cast<int>(flujo.size())));
    LectorFix lector(par.receptor.get_handle());
    std::vector<char> buf(REG_FIX_MAX, 0);
    Registro::instancia().marca();
    for (size_t i = 0; i < unidades.size(); ++i) {
      bool es_bloque = false;
      int longitud = 0;
      const int rc = con_buffer ? lector.lee(buf.data(), nullptr, es_bloque, longitud, "Prueba", prueba::ajustes().timeout)
                                : REG_ReadFix(buf.data(), par.receptor.get_handle(), nullptr, es_bloque, longitud,
                                              "Prueba", prueba::ajustes().timeout);
      ASSERT_EQ(rc, static_cast<int>(unidades[i].size())) << i;
      EXPECT_EQ(std::string(buf.data(), static_cast<size_t>(rc)), unidades[i]) << i;
      EXPECT_EQ(es_bloque, unidades[i][4] == '\x01') << i;
      if (con_buffer && i == 0) {
        // Everything pending came in with the first read.
        EXPECT_EQ(lector.pendientes(), flujo.size() - unidades[0].size());
        EXPECT_EQ(par.pendientes(), 0);
      }
    }
    EXPECT_EQ(lector.pendientes(), 0u);
    logs.push_back(lineas_sin_prefijo());
  }
  EXPECT_EQ(logs[0], logs[1]);
  EXPECT_NE(std::find(logs[1].begin(), logs[1].end(), "largo 9993"), logs[1].end());
}

// A unit split across segments, with header time-outs in between, and units
// behind it in the same segment as its tail: each comes out whole and once.
TEST(LectorFix, UnidadPartidaEntreSegmentosSaleEnteraYLasSiguientesTambien) {
  prueba::Ajuste t("TIMEOUT", "5");
  Par_Sockets par(1 << 20);
  ASSERT_TRUE(par.listo());
  const std::string a = fix_completo(5), b = fix_completo(300), c = fix_completo(7);
  const std::string flujo = a + b + c;
  // Cuts: inside b's header, then inside b's body.
  const size_t corte1 = a.size() + 9, corte2 = a.size() + 150;
  std::thread emisor([&] {
    par.envia(flujo.substr(0, corte1));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    par.envia(flujo.substr(corte1, corte2 - corte1));
    std::this_thread::sleep_for(std::chrono::milliseconds(150));
    par.envia(flujo.substr(corte2));
    par.emisor.close_writer();
  });
  LectorFix lector(par.receptor.get_handle());
  std::vector<char> buf(REG_FIX_MAX, 0);
  ACE_Time_Value espera(0, 50 * 1000);
  std::vector<std::string> leidas;
  for (;;) {
    bool es_bloque = false;
    int longitud = 0;
    const int rc = lector.lee(buf.data(), &espera, es_bloque, longitud, "Prueba", prueba::ajustes().timeout);
    if (rc <= 0) {
      EXPECT_EQ(rc, 0);
      break;
    }
    leidas.emplace_back(buf.data(), static_cast<size_t>(rc));
  }
  emisor.join();
  EXPECT_EQ(leidas, (std::vector<std::string>{a, b, c}));
}

// Runs of units (lee_tramo). The stream: plain a b, a type-1 block c, plain
// d e, then only the header of f. A run takes the units already whole in
// the buffer behind the first (`planas`: plain ones only, a block alone),
// never waits for f, and logs each unit as lee() does; f comes whole once it
// is complete. The same runs whether they are copied out or left in the
// reader's buffer (en_sitio: below the per-unit traces, where lee() logs
// only the length).
struct CasoTramo {
  const char* nombre;
  LectorFix::Tramo tramo;
  size_t capacidad;
  std::vector<std::vector<int>> tramos;  // indexes of the units of each run
};

class LectorFixTramo : public ::testing::TestWithParam<std::tuple<CasoTramo, bool>> {};

TEST_P(LectorFixTramo, UnidadesEnterasJuntasSinEsperar) {
  const CasoTramo caso = std::get<0>(GetParam());
  const bool en_sitio = std::get<1>(GetParam());
  prueba::Ajuste t("TIMEOUT", "5");
  prueba::NivelLog nivel(en_sitio ? 0 : 400);
  const std::vector<std::string> u = {fix_completo(4000), fix_completo(30), "0300\x01" + std::string(295, 'b'),
                                      fix_completo(3000), fix_completo(4500), fix_completo(200)};
  std::string flujo;
  for (size_t i = 0; i + 1 < u.size(); ++i) flujo += u[i];
  Par_Sockets par(1 << 20);
  ASSERT_TRUE(par.listo());
  par.envia(flujo + u.back().substr(0, 20));
  ASSERT_TRUE(par.espera_pendientes(static_cast<int>(flujo.size()) + 20));
  LectorFix lector(par.receptor.get_handle());
  std::vector<char> buf(REG_FIX_TRAMO + 1, '\0');
  ACE_Time_Value espera(0, 100 * 1000);
  Registro::instancia().marca();
  const unsigned char* datos = nullptr;
  auto leido = [&](int rc) {
    return std::string(en_sitio ? reinterpret_cast<const char*>(datos) : buf.data(), static_cast<size_t>(rc));
  };
  for (const std::vector<int>& tramo : caso.tramos) {
    std::string esperado;
    for (int i : tramo) esperado += u[static_cast<size_t>(i)];
    int unidades = 0;
    const int rc = lector.lee_tramo(reinterpret_cast<unsigned char*>(buf.data()), caso.capacidad, caso.tramo,
                                    &espera, unidades, "Prueba", prueba::ajustes().timeout, en_sitio ? &datos : nullptr);
    ASSERT_EQ(rc, static_cast<int>(esperado.size())) << tramo.front();
    EXPECT_EQ(unidades, static_cast<int>(tramo.size())) << tramo.front();
    EXPECT_TRUE(leido(rc) == esperado) << tramo.front();
    // Whole units already read are not copied out.
    if (en_sitio) {
      EXPECT_NE(reinterpret_cast<const char*>(datos), buf.data());
    }
  }
  // Only f's header is left: the next run waits for the rest of f.
  std::thread resto([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    par.envia(u.back().substr(20));
  });
  int unidades = 0;
  const int rc = lector.lee_tramo(reinterpret_cast<unsigned char*>(buf.data()), caso.capacidad, caso.tramo,
                                  &espera, unidades, "Prueba", prueba::ajustes().timeout, en_sitio ? &datos : nullptr);
  resto.join();
  ASSERT_EQ(rc, static_cast<int>(u.back().size()));
  EXPECT_EQ(unidades, 1);
  EXPECT_TRUE(leido(rc) == u.back());
  const std::vector<std::string> log = lineas_sin_prefijo();
  EXPECT_EQ(std::count_if(log.begin(), log.end(), [](const std::string& l) { return l.rfind("largo ", 0) == 0; }),
            static_cast<long>(u.size()));
}

INSTANTIATE_TEST_SUITE_P(
    Casos, LectorFixTramo,
    ::testing::Combine(
        ::testing::Values(CasoTramo{"Todas", LectorFix::Tramo::todas, REG_FIX_TRAMO, {{0, 1, 2, 3, 4}}},
                          CasoTramo{"Planas", LectorFix::Tramo::planas, REG_FIX_TRAMO, {{0, 1}, {2}, {3, 4}}},
                          // a + b + c + d fit in REG_FIX_MAX bytes; e does not.
                          CasoTramo{"HastaLaCapacidad", LectorFix::Tramo::todas, REG_FIX_MAX, {{0, 1, 2, 3}, {4}}}),
        ::testing::Bool()),
    [](const ::testing::TestParamInfo<std::tuple<CasoTramo, bool>>& i) {
      return std::string(std::get<0>(i.param).nombre) + (std::get<1>(i.param) ? "EnSitio" : "Copiado");
    });

// A run left in the reader's buffer, then the peer resets the connection
// behind a cut unit: the next run reports the reset as lee() does (the
// cut unit's bytes are taken first, then the error), whichever read met it.
TEST(LectorFixTramo, ConexionReiniciadaTrasUnTramoEnSitioSeInformaComoLee) {
  prueba::Ajuste t("TIMEOUT", "5");
  prueba::NivelLog nivel(0);
  const std::string a = fix_completo(50), b = fix_completo(60);
  Par_Sockets par(1 << 20);
  ASSERT_TRUE(par.listo());
  par.envia(a + b.substr(0, 30));
  ASSERT_TRUE(par.espera_pendientes(static_cast<int>(a.size()) + 30));
  LectorFix lector(par.receptor.get_handle());
  std::vector<char> buf(REG_FIX_TRAMO, '\0');
  const unsigned char* datos = nullptr;
  int unidades = 0;
  int rc = lector.lee_tramo(reinterpret_cast<unsigned char*>(buf.data()), REG_FIX_TRAMO, LectorFix::Tramo::todas,
                            nullptr, unidades, "Prueba", prueba::ajustes().timeout, &datos);
  ASSERT_EQ(rc, static_cast<int>(a.size()));
  EXPECT_NE(reinterpret_cast<const char*>(datos), buf.data());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(datos), a.size()), a);
  // Closing with a zero linger time sends a reset.
  linger l{1, 0};
  par.emisor.set_option(SOL_SOCKET, SO_LINGER, &l, sizeof l);
  par.emisor.close();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Registro::instancia().marca();
  errno = 0;
  ACE_Time_Value espera(1);
  rc = lector.lee_tramo(reinterpret_cast<unsigned char*>(buf.data()), REG_FIX_TRAMO, LectorFix::Tramo::todas,
                        &espera, unidades, "Prueba", prueba::ajustes().timeout, &datos);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(errno, ECONNRESET);
  EXPECT_EQ(unidades, 0);
  EXPECT_NE(Registro::instancia().nuevo().find("ERROR RECIBIENDO"), std::string::npos);
}

// A unit with an invalid length behind whole ones: the run stops before it,
// and the next read reports it as lee() does.
TEST(LectorFixTramo, LongitudInvalidaTrasUnidadesEnterasQuedaParaLaSiguienteLectura) {
  prueba::Ajuste t("TIMEOUT", "5");
  const std::string a = fix_completo(50), b = fix_completo(60);
  Par_Sockets par(1 << 20);
  ASSERT_TRUE(par.listo());
  par.envia(a + b + "8=FIX.4.4\x01" "9=123456789012345");
  std::vector<char> buf(REG_FIX_TRAMO, '\0');
  ASSERT_TRUE(par.espera_pendientes(static_cast<int>(a.size() + b.size()) + 20));
  LectorFix lector(par.receptor.get_handle());
  int unidades = 0;
  int rc = lector.lee_tramo(reinterpret_cast<unsigned char*>(buf.data()), REG_FIX_TRAMO, LectorFix::Tramo::todas,
                            nullptr, unidades, "Prueba", prueba::ajustes().timeout);
  ASSERT_EQ(rc, static_cast<int>(a.size() + b.size()));
  EXPECT_EQ(unidades, 2);
  EXPECT_EQ(std::string(buf.data(), static_cast<size_t>(rc)), a + b);
  Registro::instancia().marca();
  rc = lector.lee_tramo(reinterpret_cast<unsigned char*>(buf.data()), REG_FIX_TRAMO, LectorFix::Tramo::todas,
                        nullptr, unidades, "Prueba", prueba::ajustes().timeout);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(unidades, 0);
  EXPECT_NE(Registro::instancia().nuevo().find("ERROR LONGITUD"), std::string::npos);
}

TEST(CuentaUnidadesFix, UnidadesSeguidasYUnRestoQueNoEsUnidad) {
  const std::string a = fix_completo(5), b = fix_completo(700), c = "0025\x01" + std::string(20, 'z');
  const struct {
    std::string datos;
    int unidades;
  } casos[] = {{"", 0}, {a, 1}, {a + b + c, 3}, {a + b.substr(0, 30), 2}, {a + "xyz", 2}, {"8=FIX.4.4\x01" "9=1", 1}};
  for (const auto& k : casos)
    EXPECT_EQ(cuenta_unidades_fix(reinterpret_cast<const unsigned char*>(k.datos.data()), k.datos.size()),
              k.unidades)
        << k.datos.size();
}

}  // namespace

// ----------------------------------------------------------- LecturaPendiente

// A stream of numbered records consumed one at a time between reads, sent in
// writes that cut records at every place: the pending bytes survive every
// move to the front of the buffer (a read that does not fit behind them),
// and every record comes out once, in order, whole.
TEST(LecturaPendiente, LosRegistrosCortadosEntreLecturasSobrevivenAlCompactar) {
  constexpr int TOTAL = 60000;  // 6 MB through a 128-KiB buffer
  constexpr size_t TAM = 100;
  auto numerado = [&](int i) {
    std::string r = registro(static_cast<int>(TAM));
    std::snprintf(&r[10], 11, "%010d", i);
    return r;
  };
  Par_Sockets par;
  std::thread emisor([&] {
    std::string flujo;
    for (int i = 0; i < TOTAL; ++i) flujo += numerado(i);
    for (size_t off = 0, paso = 1; off < flujo.size(); off += paso, paso = paso % 70001 + 7919)
      par.emisor.send_n(flujo.data() + off, std::min(paso, flujo.size() - off));
    par.emisor.close_writer();
  });
  LecturaPendiente leido;
  leido.reserva(2 * REGZEV_MAX_LECTURA);
  const ACE_Time_Value limite(5);
  int siguiente = 0;
  bool intactos = true;
  for (;;) {
    ASSERT_TRUE(leido.cabe_lectura());
    const LecturaPendiente::Lectura l = leido.lee(par.receptor.get_handle(), 5000, limite, "prueba");
    if (l.leidos <= 0) break;
    // One record at a time, as the readers consume units.
    while (leido.pendiente() >= TAM) {
      intactos = intactos && std::string(reinterpret_cast<const char*>(leido.datos()), TAM) == numerado(siguiente);
      ++siguiente;
      leido.descarta(TAM);
    }
  }
  emisor.join();
  EXPECT_EQ(siguiente, TOTAL);
  EXPECT_EQ(leido.pendiente(), 0u);
  EXPECT_TRUE(intactos);
}
