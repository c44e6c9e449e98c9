// The INI store: file form, typed lookups and their defaults, traces, and the
// process-wide singleton's snapshot.
#include "agent/config/configuracion.h"
#include "agent/config/puerto.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <unistd.h>

#include "agent/config/st_wrk.h"
#include "libqor/log/qor_log.h"
#include "log_fixture.h"

namespace {

using prueba::CarpetaTemporal;
using prueba::escribe_archivo;
using prueba::lee_archivo;

// Each entry exercises one parsing rule: blanks around key and value, quotes, an empty value, a
// carriage return before the line break, and B ahead of A to reveal any sorting.
const char kIni[] =
    "; comment\n"
    "# another comment\n"
    "\n"
    "[ZEVKOR]\n"
    "DEBUG=10\n"
    "  TEST =  3  \n"
    "CERO=0\n"
    "MIXTO=12abc\n"
    "LETRAS=abc\n"
    "CITADO=\"  con blancos  \"\n"
    "VACIO=\n"
    "STARTTIME=08:00:00\r\n"
    "[OTRA]\n"
    "B=2\n"
    "A=1\n";

// SetUp writes the file but leaves cfg unopened, so each test chooses between load, open and
// neither.
class ConfigTest : public ::testing::Test {
 protected:
  void SetUp() override { escribe_archivo(dir.ruta() + "/ZEVKOR.cfg", kIni); }
  // Returns the result of load unchanged, for tests that expect failure as well as success.
  int carga(const std::string& contenido) {
    escribe_archivo(dir.ruta() + "/otro.cfg", contenido);
    return cfg.load("otro.cfg", dir.ruta().c_str());
  }
  CarpetaTemporal dir;
  Configuracion cfg;
};

TEST_F(ConfigTest, LoadsTheIniForm) {
  ASSERT_EQ(cfg.load("ZEVKOR.cfg", dir.ruta().c_str()), 0);
  EXPECT_EQ(cfg.get("ZEVKOR", "DEBUG"), "10");
  EXPECT_EQ(cfg.get("ZEVKOR", "TEST"), "3");
  EXPECT_EQ(cfg.get("ZEVKOR", "CITADO"), "  con blancos  ");
  // A key stored with no value reads as "", while a missing key reads as "0" by default.
  EXPECT_EQ(cfg.get("ZEVKOR", "VACIO"), "");
  EXPECT_EQ(cfg.get("ZEVKOR", "STARTTIME"), "08:00:00");
  EXPECT_EQ(cfg.get("OTRA", "A"), "1");
  // Names come back in file order; a sorted list would give A first.
  EXPECT_EQ(cfg.get_names("OTRA"), (std::vector<std::string>{"B", "A"}));
}

struct EnteroCaso {
  const char* seccion;
  const char* clave;
  std::string texto;        // get
  std::string texto_vacio;  // get with empty_default
  int entero;               // get_int
};
// Joins the fixture with a parameter, so every row gets its own folder and a store that has not
// been loaded.
class ConfigLookup : public ConfigTest, public ::testing::WithParamInterface<EnteroCaso> {};
TEST_P(ConfigLookup, TypedValuesAndDefaults) {
  const EnteroCaso& c = GetParam();
  ASSERT_EQ(cfg.load("ZEVKOR.cfg", dir.ruta().c_str()), 0);
  EXPECT_EQ(cfg.get(c.seccion, c.clave), c.texto);
  // Passing true is what tells a stored "0" from a missing key: CERO still gives "0", NO_ESTA
  // gives "". Without it both read as "0".
  EXPECT_EQ(cfg.get(c.seccion, c.clave, true), c.texto_vacio);
  EXPECT_EQ(cfg.get_int(c.seccion, c.clave), c.entero);
}
INSTANTIATE_TEST_SUITE_P(
    Casos, ConfigLookup,
    ::testing::Values(EnteroCaso{"ZEVKOR", "DEBUG", "10", "10", 10},
                      EnteroCaso{"ZEVKOR", "CERO", "0", "0", 0},        // stored "0"
                      EnteroCaso{"ZEVKOR", "NO_ESTA", "0", "", 0},      // missing key
                      EnteroCaso{"NO_HAY", "DEBUG", "0", "", 0},        // missing section
                      EnteroCaso{"ZEVKOR", "MIXTO", "12abc", "12abc", 12},
                      EnteroCaso{"ZEVKOR", "LETRAS", "abc", "abc", 0},
                      EnteroCaso{"ZEVKOR", "TEST", "3", "3", 3}));

TEST_F(ConfigTest, SetNeedsAnExistingSection) {
  // open gives a usable store with no file behind it and no GENERAL section, so the first set is
  // refused instead of creating the section.
  ASSERT_EQ(cfg.open(), 0);
  EXPECT_EQ(cfg.set("GENERAL", "ID", "3"), -1);
  EXPECT_EQ(cfg.crea_seccion("GENERAL"), 0);
  EXPECT_EQ(cfg.crea_seccion("GENERAL"), 0);  // already there
  EXPECT_EQ(cfg.set("GENERAL", "ID", "3"), 0);
  EXPECT_EQ(cfg.set("GENERAL", "ID", "4"), 0);
  EXPECT_EQ(cfg.get_int("GENERAL", "ID"), 4);
  // A null value is accepted and stored as empty text, not treated as a missing key.
  EXPECT_EQ(cfg.set("GENERAL", "NULO", nullptr), 0);
  EXPECT_EQ(cfg.get("GENERAL", "NULO"), "");
  EXPECT_TRUE(cfg.get_names("NO_HAY").empty());
}

TEST_F(ConfigTest, LookupsBeforeOpeningReadAsMissing) {
  EXPECT_EQ(cfg.get("ZEVKOR", "DEBUG"), "0");
  EXPECT_EQ(cfg.get_int("ZEVKOR", "DEBUG"), 0);
  EXPECT_EQ(cfg.set("ZEVKOR", "DEBUG", "1"), -1);
  EXPECT_TRUE(cfg.get_names("ZEVKOR").empty());
}

struct MaloCaso {
  const char* nombre;
  std::string contenido;
};
class ConfigMala : public ConfigTest, public ::testing::WithParamInterface<MaloCaso> {};
// A failed load must leave nothing readable: sin_igual has a valid DEBUG=1 before its bad line,
// yet get still answers "0".
TEST_P(ConfigMala, FileThatIsNotAnIniFailsCleanly) {
  EXPECT_NE(carga(GetParam().contenido), 0);
  EXPECT_EQ(cfg.get("ZEVKOR", "DEBUG"), "0");
}
// The explicit length of 10 keeps the zero bytes, where a plain C string would stop at the first.
// The literal is split after \x7f because the E that follows would be read as another hex digit.
INSTANTIATE_TEST_SUITE_P(
    Casos, ConfigMala,
    ::testing::Values(MaloCaso{"binario", std::string("\x7f" "ELF\x02\x01\x00\x00\xff\xfe", 10)},
                      MaloCaso{"sin_igual", "[ZEVKOR]\nDEBUG=1\nesto no es ini\n"},
                      MaloCaso{"seccion_abierta", "[ZEVKOR\nDEBUG=1\n"},
                      MaloCaso{"clave_vacia", "[ZEVKOR]\n=1\n"}),
    [](const auto& i) { return std::string(i.param.nombre); });

TEST_F(ConfigTest, MissingOrUnreadableFileFails) {
  EXPECT_NE(cfg.load("no_existe.cfg", dir.ruta().c_str()), 0);
  EXPECT_NE(cfg.load("", dir.ruta().c_str()), 0);  // a folder, not a file
  // Root ignores permission bits and could open the file, so this part runs just for ordinary
  // users.
  if (geteuid() != 0) {
    std::string p = dir.ruta() + "/cerrado.cfg";
    escribe_archivo(p, "[ZEVKOR]\nDEBUG=1\n");
    chmod(p.c_str(), 0);
    EXPECT_NE(cfg.load("cerrado.cfg", dir.ruta().c_str()), 0);
  }
}

TEST_F(ConfigTest, EmptyFileLoadsWithNoSections) {
  EXPECT_EQ(carga(""), 0);
  EXPECT_TRUE(cfg.get_names("ZEVKOR").empty());
}

// ---- traces ------------------------------------------------------------------

class ConfigTrazas : public ConfigTest {
 protected:
  // The base SetUp must run first because it writes the INI file. The variable must be set before
  // crea_log, which takes the root folder from it.
  void SetUp() override {
    ConfigTest::SetUp();
    setenv("ZEVTEST_ROOT", dir.ruta().c_str(), 1);
    lg.reset(QOR::crea_log("ZEVKOR", "log", "ZEVTEST_ROOT", 10, 2));
    ASSERT_NE(lg, nullptr);
  }
  // The order matters: detaching first lets LOGGING OFF reach the open log and leaves cfg without
  // a pointer to it, then the reset closes the file before it is read. Call it last, since lg is
  // null afterwards.
  std::string traza() {
    cfg.set_log(nullptr);
    lg.reset();
    return lee_archivo(dir.ruta() + "/log/ZEVKOR.log");
  }
  // Matching from the arrow to the line break compares the whole body, so "Configuracion::get
  // [10]" is not satisfied by "Configuracion::get Result=[10]".
  static bool tiene(const std::string& t, const std::string& linea) {
    return t.find(")==>" + linea + "\n") != std::string::npos;
  }
  std::unique_ptr<QOR::qorLog> lg;
};

TEST_F(ConfigTrazas, EveryOperationTracesAtItsLevel) {
  lg->nivel = 99;
  cfg.set_log(lg.get());
  ASSERT_EQ(cfg.load("ZEVKOR.cfg", dir.ruta().c_str()), 0);
  cfg.get("ZEVKOR", "DEBUG");
  cfg.get("ZEVKOR", "NO_ESTA");
  cfg.get("NO_HAY", "X");
  cfg.get_int("NO_HAY", "X");
  cfg.get_int("ZEVKOR", "NO_ESTA");
  cfg.set("NO_HAY", "K", "V");
  cfg.get_names("OTRA");
  cfg.get_names("NO_HAY");
  std::string t = traza();
  std::string d = dir.ruta();
  // Each text is searched for in the whole log, so neither the order of the traces nor how often
  // they appear is checked.
  for (const std::string& l :
       {std::string("LOGGING ON..."), std::string("Configuracion::load "),
        "Configuracion::load " + d + "/ZEVKOR.cfg ...",
        std::string("Configuracion::load importando archivo ..."),
        std::string("Configuracion::load importacion OK"),
        std::string("Configuracion::get section=[ZEVKOR] key=[DEBUG]"),
        std::string("Configuracion::get [10]"), std::string("Configuracion::get Result=[10]"),
        std::string("Configuracion::get ERROR BUSCANDO => section=ZEVKOR key=NO_ESTA "),
        std::string("Configuracion::get Result=[0]"),
        std::string("Configuracion::get section=[NO_HAY] ERROR OPEN SECTION"),
        std::string("Configuracion::get_int section=NO_HAY key=X"),
        std::string("Configuracion::get section=NO_HAY ERROR OPEN SECTION"),
        std::string("Configuracion::get section=ZEVKOR key=NO_ESTA ERROR GET"),
        std::string("Configuracion::set section=NO_HAY key=K value=V"),
        std::string("Configuracion::set section=NO_HAY ERROR OPEN SECTION"),
        std::string("Configuracion::get_names=>seccion=[OTRA]"),
        std::string("Configuracion::get_names=>clave=[B] type=0"),
        std::string("Configuracion::get_names=>elementos=2"),
        std::string("Configuracion::get_names=>ERROR"), std::string("LOGGING OFF...")})
    EXPECT_TRUE(tiene(t, l)) << "missing: " << l;
}

TEST_F(ConfigTrazas, LevelsFilterTheTraces) {
  // A trace is written when its level is at most this value: 0 and 10 pass, 25 and 99 do not.
  lg->nivel = 10;
  cfg.set_log(lg.get());  // LOGGING ON is level 99: not written
  ASSERT_EQ(cfg.load("ZEVKOR.cfg", dir.ruta().c_str()), 0);
  cfg.get("ZEVKOR", "DEBUG");
  cfg.get_int("ZEVKOR", "NO_ESTA");
  std::string t = traza();
  EXPECT_FALSE(tiene(t, "LOGGING ON..."));
  EXPECT_FALSE(tiene(t, "Configuracion::load importacion OK"));                // 25
  EXPECT_FALSE(tiene(t, "Configuracion::get section=[ZEVKOR] key=[DEBUG]"));  // 25
  EXPECT_TRUE(tiene(t, "Configuracion::get [10]"));                            // 10
  EXPECT_TRUE(tiene(t, "Configuracion::get section=ZEVKOR key=NO_ESTA ERROR GET"));  // 0
}

TEST_F(ConfigTrazas, FailedImportIsLoggedAtLevelZero) {
  // At level 0 the lines of higher levels are dropped, so finding the error proves that it shows
  // under a DEBUG of 0.
  lg->nivel = 0;
  cfg.set_log(lg.get());
  EXPECT_NE(carga("basura sin forma\n"), 0);
  EXPECT_TRUE(tiene(traza(), "Configuracion::load ERROR EN importando archivo"));
}

// ---- st_wrk ------------------------------------------------------------------

TEST(StWrk, OneInstance) {
  st_wrk* w = st_wrk::instancia();
  ASSERT_EQ(w, st_wrk::instancia());
  // The instance is shared by the whole process, so this holds only while no earlier test has set
  // the flag.
  EXPECT_FALSE(w->stop_requested.load());
}

}  // namespace

// Ports from settings: only 1..65535 in plain digits; everything else is
// refused rather than wrapped (65536 would become 0, -1 would become 65535).
TEST(PuertoDeTexto, SoloPuertosValidos) {
  // Outer blanks are accepted (" 5700 ") but inner ones are not ("70 01"). Leading zeros stay
  // decimal, so "007001" is 7001, and a plus sign is refused. The twenty nines exceed a 64-bit
  // integer and must give -1, not an overflowed number.
  const struct {
    const char* texto;
    int puerto;
  } casos[] = {{"7001", 7001}, {"1", 1},        {"65535", 65535}, {" 5700 ", 5700}, {"007001", 7001},
               {"0", -1},      {"", -1},         {"65536", -1},    {"70000", -1},    {"99999999999999999999", -1},
               {"-1", -1},     {"+7001", -1},    {"abc", -1},      {"7001x", -1},    {"70 01", -1},
               {"0x1B59", -1}};
  // The brackets make blanks and the empty text visible when a case fails.
  for (const auto& c : casos) EXPECT_EQ(puerto_de_texto(c.texto), c.puerto) << "[" << c.texto << "]";
}
