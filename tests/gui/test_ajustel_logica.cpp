// The editor's logic without a window: value checks, presets file, the
// configuration's fallbacks, DEBUG rule, save order and backup copy.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "editor/logica/ambientes.h"
#include "editor/logica/valores_editor.h"
#include "editor/logica/verificacion.h"
#include "gui/ayuda_gui.h"

namespace {

using gui_prueba::escribe_bytes;
using gui_prueba::lee_bytes;

// ---- value checks ------------------------------------------------------------------

enum class Campo { Ip, Puerto, Debug, Inactividad };

// The entrada text goes to the check picked by campo. resultado is read according to ok: " 02001 "
// passes and expects "2001", while a refused text expects the exact message shown to the user.
struct CasoVerificacion {
  const char* nombre;
  Campo campo;
  QString entrada;
  bool ok;
  QString resultado;  // normalised value, or the message
};

class Verificaciones : public ::testing::TestWithParam<CasoVerificacion> {};

TEST_P(Verificaciones, ValorOMensaje) {
  const CasoVerificacion& c = GetParam();
  Verificacion v;
  switch (c.campo) {
    case Campo::Ip: v = Verificador::ip(c.entrada); break;
    case Campo::Puerto: v = Verificador::puerto(c.entrada); break;
    case Campo::Debug: v = Verificador::debug(c.entrada); break;
    case Campo::Inactividad: v = Verificador::inactividad(c.entrada); break;
  }
  EXPECT_EQ(v.ok, c.ok);
  // The expected ok, not the returned one, picks the member to compare, so a row that expects a
  // refusal is held against mensaje even if the check accepted the text.
  EXPECT_EQ(c.ok ? v.valor : v.mensaje, c.resultado);
}

const CasoVerificacion kVerificaciones[] = {
    {"IpCerosAIzquierda", Campo::Ip, "010.1.2.3", true, "10.1.2.3"},
    {"IpConBlancosDeMascara", Campo::Ip, "10 .1  .2  .3  ", true, "10.1.2.3"},
    {"IpLimites", Campo::Ip, "223.255.0.0", true, "223.255.0.0"},
    {"IpMulticast", Campo::Ip, "224.0.0.1", false, "224.0.0.1 el primer grupo debe ser de 1 to 223"},
    {"IpCero", Campo::Ip, "0.1.2.3", false, "0.1.2.3 el primer grupo debe ser de 1 to 223"},
    {"IpGrupoGrande", Campo::Ip, "300.1.1.1", false, "300.1.1.1 no es una IP válida"},
    {"IpGrupoGrandeAlFinal", Campo::Ip, "10.1.1.256", false, "10.1.1.256 no es una IP válida"},
    {"IpTresGrupos", Campo::Ip, "10.1.1.", false, "10.1.1. no es una IP válida"},
    {"IpVacia", Campo::Ip, "   .   .   .   ", false, "... no es una IP válida"},
    {"IpLetras", Campo::Ip, "10.a.1.1", false, "10.a.1.1 no es una IP válida"},
    {"IpCincoGrupos", Campo::Ip, "1.2.3.4.5", false, "1.2.3.4.5 no es una IP válida"},
    {"Puerto1023", Campo::Puerto, "1023", false, "1023 el puerto debe ser mayor a 1023"},
    {"Puerto1024", Campo::Puerto, "1024", true, "1024"},
    {"Puerto65535", Campo::Puerto, "65535", true, "65535"},
    {"Puerto65536", Campo::Puerto, "65536", false, "65536 el puerto debe ser menor a 65536"},
    {"Puerto999999", Campo::Puerto, "999999", false, "999999 el puerto debe ser menor a 65536"},
    {"PuertoCerosYBlancos", Campo::Puerto, " 02001 ", true, "2001"},
    {"PuertoVacio", Campo::Puerto, "      ", false, "\"\" is an invalid integer"},
    {"PuertoNoEntero", Campo::Puerto, "20x1", false, "\"20x1\" is an invalid integer"},
    {"PuertoNegativo", Campo::Puerto, "-2000", false, "-2000 el puerto debe ser mayor a 1023"},
    {"Debug199", Campo::Debug, "199", false, "199 el nivel debe ser mayor o igual que 200 y menor que 1.000"},
    {"Debug200", Campo::Debug, "200", true, "200"},
    {"Debug999", Campo::Debug, "999", true, "999"},
    {"Debug1000", Campo::Debug, "1000", false, "1000 el nivel debe ser mayor o igual que 200 y menor que 1.000"},
    {"DebugVacio", Campo::Debug, "", false, "\"\" is an invalid integer"},
    {"Inactividad0", Campo::Inactividad, "0", true, "0"},
    {"Inactividad9", Campo::Inactividad, "9", true, "9"},
    {"Inactividad10", Campo::Inactividad, "10", false, "10 la inactividad debe ser mayor o igual que 0 y menor que 10"},
    {"InactividadNegativa", Campo::Inactividad, "-1", false, "-1 la inactividad debe ser mayor o igual que 0 y menor que 10"},
    {"InactividadNoEntera", Campo::Inactividad, "1.5", false, "\"1.5\" is an invalid integer"},
};

INSTANTIATE_TEST_SUITE_P(Casos, Verificaciones, ::testing::ValuesIn(kVerificaciones),
                         [](const auto& info) { return std::string(info.param.nombre); });

// ---- presets file -------------------------------------------------------------------

// Collects what the logic traces and shows.
struct Registro {
  QStringList trazas, mensajes;
  // Both callbacks capture this, so the Registro must stay in place and outlive any use of the
  // returned Avisos. A shown message lands in both lists, a trace just in trazas.
  Avisos avisos() {
    return {[this](const QString& t) { trazas << t; },
            [this](const QString& t) {
              mensajes << t;
              trazas << t;
            }};
  }
};

// Compared byte for byte, CRLF line ends included, with the accented letters spelled as UTF-8
// bytes. A hex escape takes in all the hex digits that follow it, so the literals are cut in
// "\xA9" "cnico" and "\xA1" "fica"; otherwise the c and the f would join the number.
const QByteArray kCabecera =
    "#\r\n"
    "#  Archivo con las IPs y puertos centrales\r\n"
    "#\r\n"
    "# Instrucciones:\r\n"
    "#  Ingrese en la LISTA un nemot\xC3\xA9" "cnico de cada ambiente configurable\r\n"
    "#  separados por coma, la interfaz gr\xC3\xA1" "fica autom\xC3\xA1ticamente agregar\xC3\xA1\r\n"
    "#  \"Otro\", que si se selecciona, permitir\xC3\xA1 modificar los valores.\r\n"
    "#  Luego por cada uno de esos ambientes, ingrese las 2 posibles IPs\r\n"
    "#  y los 3 puertos en el siguiente orden: directa, recupero, refresh\r\n";

class ArchivoAmbientes : public ::testing::Test {
 protected:
  QString ruta() const { return dir.filePath("Ambientes.cfg"); }
  QTemporaryDir dir;
  Registro reg;
  Ambientes amb;
};

// A missing file is no error: cargar() writes the header with an empty LISTA and carries on. The
// result is Cargado, yet cargada() is false because no preset came out of it, so one cannot stand
// in for the other.
TEST_F(ArchivoAmbientes, SinArchivoLoCreaExactoYNoHayAmbientes) {
  EXPECT_EQ(amb.cargar(ruta(), reg.avisos()), Ambientes::Resultado::Cargado);
  EXPECT_EQ(lee_bytes(ruta()), kCabecera + "[AMBIENTES]\r\nLISTA=\r\n");
  EXPECT_FALSE(amb.cargada());
  EXPECT_EQ(amb.cuenta(), 0);
  EXPECT_EQ(reg.trazas.first(), "CargaAmbientes => " + ruta());
  EXPECT_EQ(reg.mensajes, QStringList{"Advertencia: " + ruta() + " la lista de AMBIENTES está vacía"});
}

TEST_F(ArchivoAmbientes, ListaConBlancosYRegistros) {
  escribe_bytes(ruta(), kCabecera + "[AMBIENTES]\r\nLISTA= Prod , Test\r\n"
                                    "[Prod]\r\nIPS=10.0.0.1, 10.0.0.2\r\nPORTS=2001,2002,2003\r\n"
                                    "[Test]\r\nIPS=10.1.0.1\r\nPORTS=3001,x,3003\r\n");
  EXPECT_EQ(amb.cargar(ruta(), reg.avisos()), Ambientes::Resultado::Cargado);
  ASSERT_TRUE(amb.cargada());
  ASSERT_EQ(amb.cuenta(), 2);
  EXPECT_EQ(amb.nombres(), (QStringList{"Prod", "Test"}));
  EXPECT_EQ(amb[0].ip2, "10.0.0.2");
  EXPECT_EQ(amb[0].puerto3, 2003);
  // Ports read as "%d,%d,%d": reading stops at the first that is no number.
  EXPECT_EQ(amb[1].ip2, "");
  // From "3001,x,3003" the first number is taken, the x ends the reading and the other two ports
  // stay 0; the 3003 is not reached.
  EXPECT_EQ(amb[1].puerto1, 3001);
  EXPECT_EQ(amb[1].puerto2, 0);
  EXPECT_EQ(amb[1].puerto3, 0);
  EXPECT_TRUE(reg.mensajes.isEmpty());
  EXPECT_TRUE(reg.trazas.contains("Reg: 0, Prod, 10.0.0.1, 10.0.0.2, 2001, 2002, 2003"));
  EXPECT_TRUE(reg.trazas.contains("Reg: 1, Test, 10.1.0.1, , 3001, 0, 0"));
}

// A file content with the single message it must cause. In a Fatal row cuenta tells how many
// presets were read before the stop: with A complete and B lacking PORTS it is 1.
struct CasoAviso {
  const char* nombre;
  QByteArray contenido;
  Ambientes::Resultado resultado;
  QString mensaje;  // "%1" stands for the file name
  int cuenta;
};

// WithParamInterface adds the parameter alone. TestWithParam would bring in ::testing::Test a
// second time, next to the one inherited through ArchivoAmbientes.
class AvisosAmbientes : public ArchivoAmbientes, public ::testing::WithParamInterface<CasoAviso> {};

TEST_P(AvisosAmbientes, MensajeYResultado) {
  escribe_bytes(ruta(), GetParam().contenido);
  EXPECT_EQ(amb.cargar(ruta(), reg.avisos()), GetParam().resultado);
  EXPECT_EQ(reg.mensajes, QStringList{QString(GetParam().mensaje).replace("%1", ruta())});
  EXPECT_EQ(amb.cuenta(), GetParam().cuenta);
  EXPECT_EQ(lee_bytes(ruta()), GetParam().contenido);  // loading never rewrites the file
}

// A blank LISTA and one holding just a comma both end up empty, but their texts differ by the
// comma after %1. These warnings leave the result at Cargado; a listed preset without IPS or PORTS
// is Fatal.
INSTANTIATE_TEST_SUITE_P(
    Casos, AvisosAmbientes,
    ::testing::Values(
        CasoAviso{"SinSeccion", "[OTRA]\r\nLISTA=A\r\n", Ambientes::Resultado::Cargado,
                  "Advertencia: %1 no existe la secciòn AMBIENTES", 0},
        CasoAviso{"ListaVacia", "[AMBIENTES]\r\nLISTA=   \r\n", Ambientes::Resultado::Cargado,
                  "Advertencia: %1 la lista de AMBIENTES está vacía", 0},
        CasoAviso{"SoloComas", "[AMBIENTES]\r\nLISTA= , \r\n", Ambientes::Resultado::Cargado,
                  "Advertencia: %1, la lista de AMBIENTES está vacía", 0},
        CasoAviso{"SinIPS", "[AMBIENTES]\r\nLISTA=A\r\n[A]\r\nPORTS=1,2,3\r\n", Ambientes::Resultado::Fatal,
                  "ERROR: A se requiere la lista de IPs y PORTS, el programa terminará", 0},
        CasoAviso{"SinPORTSEnElSegundo",
                  "[AMBIENTES]\r\nLISTA=A,B\r\n[A]\r\nIPS=1.1.1.1,2.2.2.2\r\nPORTS=1,2,3\r\n[B]\r\nIPS=1.1.1.1\r\n",
                  Ambientes::Resultado::Fatal,
                  "ERROR: B se requiere la lista de IPs y PORTS, el programa terminará", 1}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(SeparaLista, PiezasYComas) {
  struct Caso { const char* lista; QStringList nombres; };
  // The list "," has two empty pieces and ",," has three, yet both must give no names at all,
  // unlike the empty piece kept in "A,,B".
  const Caso casos[] = {
      {"A, B", {"A", "B"}},
      {"A,B,", {"A", "B"}},          // a trailing comma adds nothing
      {"A,,B", {"A", "", "B"}},      // an empty piece between commas is a name
      {" A ", {"A"}},
      {",", {}},
      {",,", {}},
  };
  for (const Caso& c : casos) EXPECT_EQ(Ambientes::separa_lista(c.lista), c.nombres) << c.lista;
}

TEST_F(ArchivoAmbientes, MasDe51SeUsanLosPrimeros) {
  // f collects the LISTA line and secciones the preset bodies, joined when the file is written. A
  // name within the limit that lacked its section would make the load Fatal.
  QByteArray f = "[AMBIENTES]\r\nLISTA=";
  QByteArray secciones;
  for (int i = 0; i < 53; ++i) {
    f += (i ? "," : "") + QByteArray("E") + QByteArray::number(i);
    secciones += "[E" + QByteArray::number(i) + "]\r\nIPS=1.1.1.1,2.2.2.2\r\nPORTS=1,2,3\r\n";
  }
  escribe_bytes(ruta(), f + "\r\n" + secciones);
  EXPECT_EQ(amb.cargar(ruta(), reg.avisos()), Ambientes::Resultado::Cargado);
  // Of the 53 names E0 to E52 the first 51 are kept, so the last one is E50. Dropping E51 and E52
  // does not change the result from Cargado.
  EXPECT_EQ(amb.cuenta(), Ambientes::kMaximo);
  EXPECT_EQ(amb.nombres().last(), "E50");
}

// The calls work on one file and the second extends what the first wrote, so their order matters.
// reg gathers the traces of every call, so trazas can be compared whole just after the first.
TEST_F(ArchivoAmbientes, CreaOExtiende) {
  // No file: written from scratch with the preset.
  ASSERT_TRUE(Ambientes::crea_o_extiende(ruta(), "Prod", "1.1.1.1,2.2.2.2", "2001,2002,2003", reg.avisos()));
  EXPECT_EQ(reg.trazas, QStringList{"CreAmbiente [Prod;1.1.1.1,2.2.2.2;2001,2002,2003]"});
  EXPECT_EQ(lee_bytes(ruta()), kCabecera + "[AMBIENTES]\r\nLISTA=Prod\r\n[Prod]\r\nIPS=1.1.1.1,2.2.2.2\r\n"
                                           "PORTS=2001,2002,2003\r\n");
  // Existing: LISTA extended, the new section added; all else kept.
  ASSERT_TRUE(Ambientes::crea_o_extiende(ruta(), "Test", "3.3.3.3,4.4.4.4", "", reg.avisos()));
  // An added section is set off by a blank line, which a file written from scratch does not have.
  // The empty ports argument leaves the PORTS key out.
  EXPECT_EQ(lee_bytes(ruta()), kCabecera + "[AMBIENTES]\r\nLISTA=Prod,Test\r\n[Prod]\r\nIPS=1.1.1.1,2.2.2.2\r\n"
                                           "PORTS=2001,2002,2003\r\n\r\n[Test]\r\nIPS=3.3.3.3,4.4.4.4\r\n");
  Ambientes a;
  Registro r;
  // "Test" has no PORTS: loading it ends the program, as for a hand-made file.
  EXPECT_EQ(a.cargar(ruta(), r.avisos()), Ambientes::Resultado::Fatal);

  // An empty LISTA takes the name alone; a missing LISTA is not created.
  escribe_bytes(ruta(), "[AMBIENTES]\r\nLISTA=\r\n");
  ASSERT_TRUE(Ambientes::crea_o_extiende(ruta(), "X", "", "", reg.avisos()));
  EXPECT_EQ(lee_bytes(ruta()), "[AMBIENTES]\r\nLISTA=X\r\n");
  escribe_bytes(ruta(), "[AMBIENTES]\r\n; no list\r\n");
  // The call still returns true and adds the [Y] section, so the preset is stored although no
  // LISTA names it.
  ASSERT_TRUE(Ambientes::crea_o_extiende(ruta(), "Y", "5.5.5.5,6.6.6.6", "1,2,3", reg.avisos()));
  EXPECT_EQ(lee_bytes(ruta()), "[AMBIENTES]\r\n; no list\r\n\r\n[Y]\r\nIPS=5.5.5.5,6.6.6.6\r\nPORTS=1,2,3\r\n");

  // A file that is there but is not text is refused and left as it is, not
  // replaced by a new one.
  const QByteArray binario("[AMBIENTES]\r\nLISTA=A\r\n\0\x7F", 24);
  // The length 24 is given by hand because the content has a NUL, where a plain string conversion
  // would stop: 13 bytes for the section line, 9 for LISTA, then NUL and 0x7F.
  escribe_bytes(ruta(), binario);
  EXPECT_FALSE(Ambientes::crea_o_extiende(ruta(), "Z", "7.7.7.7,8.8.8.8", "1,2,3", reg.avisos()));
  EXPECT_EQ(lee_bytes(ruta()), binario);
}

// ---- ZEVKOR.cfg ----------------------------------------------------------------------

struct CasoCarga {
  const char* nombre;
  QByteArray claves;  // lines of [ZEVKOR]
  QString ip1, ip2, debug, test, rol, ip_local;
};

class CargaConfig : public ::testing::TestWithParam<CasoCarga> {};

TEST_P(CargaConfig, RespaldosYDefectos) {
  QTemporaryDir dir;
  const QString ruta = dir.filePath("ZEVKOR.cfg");
  escribe_bytes(ruta, "[OTRA]\nIP_ZEV_1=9.9.9.9\n[ZEVKOR]\n" + GetParam().claves);
  ValoresEditor v;
  ASSERT_EQ(ConfigZevkor::cargar(ruta, v), ConfigZevkor::Resultado::Cargado);
  EXPECT_EQ(v.ip1, GetParam().ip1);
  EXPECT_EQ(v.ip2, GetParam().ip2);
  EXPECT_EQ(v.debug, GetParam().debug);
  EXPECT_EQ(v.test, GetParam().test);
  EXPECT_EQ(v.rol, GetParam().rol);
  EXPECT_EQ(v.ip_local, GetParam().ip_local);
}

// The two central IPs are looked up as IP_ZEV_n, then IP_AS_n, then IPTARGET_n, each on its own.
// An empty value counts as absent: IP_ZEV_2= falls through to IP_AS_2 and gives 3.3.3.3. DEBUG has
// a floor of 200, so 150 becomes 200 and 350 stays; a text that is no number also gives 200.
INSTANTIATE_TEST_SUITE_P(
    Casos, CargaConfig,
    ::testing::Values(
        CasoCarga{"Vacia", "", "", "", "200", "1", "MCAS", "127.0.0.1"},
        CasoCarga{"SoloIPTARGET", "IPTARGET_1=10.0.0.1\nIPTARGET_2=10.0.0.2\n", "10.0.0.1", "10.0.0.2", "200", "1", "MCAS",
                  "127.0.0.1"},
        CasoCarga{"IPASAntesQueIPTARGET", "IP_AS_1=1.1.1.1\nIPTARGET_1=2.2.2.2\nIP_ZEV_2=\nIP_AS_2=3.3.3.3\n", "1.1.1.1",
                  "3.3.3.3", "200", "1", "MCAS", "127.0.0.1"},
        CasoCarga{"IPZEVPrimero", "IP_ZEV_1=5.5.5.5\nIP_AS_1=1.1.1.1\n", "5.5.5.5", "", "200", "1", "MCAS", "127.0.0.1"},
        CasoCarga{"Debug150", "DEBUG=150\n", "", "", "200", "1", "MCAS", "127.0.0.1"},
        CasoCarga{"Debug200", "DEBUG=200\n", "", "", "200", "1", "MCAS", "127.0.0.1"},
        CasoCarga{"Debug350", "DEBUG=350\nTEST=0\nROL=MCDIR\nIPSOURCE_1=10.9.9.9\n", "", "", "350", "0", "MCDIR",
                  "10.9.9.9"},
        CasoCarga{"DebugNoNumerico", "DEBUG=alto\n", "", "", "200", "1", "MCAS", "127.0.0.1"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(CargaConfigErrores, SinSeccionOSinArchivo) {
  QTemporaryDir dir;
  ValoresEditor v;
  EXPECT_EQ(ConfigZevkor::cargar(dir.filePath("no.cfg"), v), ConfigZevkor::Resultado::SinSeccion);
  escribe_bytes(dir.filePath("a.cfg"), "[ZEV]\nDEBUG=300\n");
  EXPECT_EQ(ConfigZevkor::cargar(dir.filePath("a.cfg"), v), ConfigZevkor::Resultado::SinSeccion);
  // v went through both failed loads and still has the default 200, so the 300 under [ZEV] was not
  // taken.
  EXPECT_EQ(v.debug, "200");
}

// The suffix goes after the extension and the directory is kept. Each part is zero padded, 7:05:03
// becoming 070503, so the backups of one file sort by time.
TEST(Respaldo, NombreConFechaYHora) {
  EXPECT_EQ(ConfigZevkor::nombre_respaldo("ZEVKOR.cfg", QDateTime(QDate(2024, 1, 9), QTime(7, 5, 3))),
            "ZEVKOR.cfg_20240109_070503");
  EXPECT_EQ(ConfigZevkor::nombre_respaldo("/a/b/ZEVKOR.cfg", QDateTime(QDate(2024, 12, 31), QTime(23, 59, 59))),
            "/a/b/ZEVKOR.cfg_20241231_235959");
}

const QByteArray kCfgAgente =
    "; configuracion del agente\r\n"
    "[ZEVKOR]\r\n"
    "DEBUG=150\r\n"
    "STARTTIME=08:00:00\r\n"
    "IPTARGET_1=10.0.0.1\r\n"
    "PORTTARGET_1=2001\r\n"
    "; locales\r\n"
    "PORTSOURCE_1=5001\r\n"
    "ROL=MCDIR\r\n"
    "CONEXIONES=1\r\n"
    "\r\n"
    "[OTRA]\r\n"
    "DEBUG=1\r\n";

TEST(GuardaConfig, CopiaPreviaYSoloValoresCambiadosYClavesNuevas) {
  QTemporaryDir dir;
  const QString ruta = dir.filePath("ZEVKOR.cfg");
  escribe_bytes(ruta, kCfgAgente);
  ValoresEditor v;
  ASSERT_EQ(ConfigZevkor::cargar(ruta, v), ConfigZevkor::Resultado::Cargado);
  // The address comes from the fallback IPTARGET_1, as the file has no IP_ZEV_1. The save then
  // writes it under IP_ZEV_1 and leaves IPTARGET_1 in place.
  EXPECT_EQ(v.ip1, "10.0.0.1");
  v.version = "1.2.3.4";
  v.ip2 = "10.0.0.2";
  v.puerto2 = "2002";
  v.puerto3 = "2003";
  v.local1 = "6001";
  v.local2 = "6002";
  v.local3 = "6003";
  const QDateTime momento(QDate(2025, 2, 3), QTime(4, 5, 6));
  QString respaldo, error;
  // Directo off with a stored MCDIR: the role goes back to MCAS.
  ASSERT_TRUE(ConfigZevkor::guardar(ruta, v, false, momento, &respaldo, &error)) << error.toStdString();
  EXPECT_EQ(respaldo, ruta + "_20250203_040506");
  // The backup has DEBUG=150 and ROL=MCDIR, the contents from before the save, so the copy must be
  // made ahead of the write.
  EXPECT_EQ(lee_bytes(respaldo), kCfgAgente);
  // Keys already there change on their own line: DEBUG 150 to 200, PORTSOURCE_1 5001 to 6001.
  // Missing keys go after CONEXIONES and before the blank line, so they stay inside [ZEVKOR].
  // IP_ZEV_3 gets the same address as IP_ZEV_1, though the test sets no third one. The DEBUG=1 of
  // [OTRA] must not change.
  EXPECT_EQ(lee_bytes(ruta),
            "; configuracion del agente\r\n"
            "[ZEVKOR]\r\n"
            "DEBUG=200\r\n"
            "STARTTIME=08:00:00\r\n"
            "IPTARGET_1=10.0.0.1\r\n"
            "PORTTARGET_1=2001\r\n"
            "; locales\r\n"
            "PORTSOURCE_1=6001\r\n"
            "ROL=MCAS\r\n"
            "CONEXIONES=1\r\n"
            "CFGVER=1.2.3.4\r\n"
            "TEST=1\r\n"
            "IP_ZEV_1=10.0.0.1\r\n"
            "IP_ZEV_2=10.0.0.2\r\n"
            "IP_ZEV_3=10.0.0.1\r\n"
            "PORTTARGET_2=2002\r\n"
            "PORTTARGET_3=2003\r\n"
            "IPSOURCE_1=127.0.0.1\r\n"
            "PORTSOURCE_2=6002\r\n"
            "PORTSOURCE_3=6003\r\n"
            "\r\n"
            "[OTRA]\r\n"
            "DEBUG=1\r\n");
}

TEST(GuardaConfig, Rol) {
  struct Caso { const char* guardado; bool directo; const char* escrito; };
  // With directo on, MCDIR is written whatever was stored. With it off, MCDIR goes back to MCAS,
  // another role such as GW is kept, and an absent key stays absent even though loading fills rol
  // with MCAS.
  const Caso casos[] = {
      {"ROL=MCDIR\n", true, "MCDIR"}, {"ROL=MCDIR\n", false, "MCAS"}, {"ROL=GW\n", false, "GW"},
      {"ROL=GW\n", true, "MCDIR"},    {"", false, nullptr},          {"", true, "MCDIR"},
  };
  for (const Caso& c : casos) {
    // A new directory per case keeps the backups apart: two saves of one file within a second
    // would give the same backup name.
    QTemporaryDir dir;
    const QString ruta = dir.filePath("ZEVKOR.cfg");
    escribe_bytes(ruta, QByteArray("[ZEVKOR]\n") + c.guardado);
    ValoresEditor v;
    ASSERT_EQ(ConfigZevkor::cargar(ruta, v), ConfigZevkor::Resultado::Cargado);
    ASSERT_TRUE(ConfigZevkor::guardar(ruta, v, c.directo, QDateTime::currentDateTime(), nullptr, nullptr));
    const QByteArray texto = lee_bytes(ruta);
    if (c.escrito) {
      EXPECT_TRUE(texto.contains("ROL=" + QByteArray(c.escrito) + "\n")) << texto.constData();
    } else {
      EXPECT_FALSE(texto.contains("ROL=")) << texto.constData();
    }
  }
}

TEST(GuardaConfig, SinCopiaNoSeEscribe) {
  QTemporaryDir dir;
  const QString ruta = dir.filePath("ZEVKOR.cfg");
  ValoresEditor v;
  QString error;
  // No file to copy: nothing is written, the failure is reported.
  EXPECT_FALSE(ConfigZevkor::guardar(ruta, v, false, QDateTime::currentDateTime(), nullptr, &error));
  // The backup is a condition for the write: when it cannot be made, guardar() returns false,
  // leaves a text in error and does not create ZEVKOR.cfg.
  EXPECT_FALSE(error.isEmpty());
  EXPECT_FALSE(QFile::exists(ruta));
}

}  // namespace
