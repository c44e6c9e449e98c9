// Defaults, the host address chain, the socket buffer rule and the
// "PARAMETROS" dump of the main task; the daily window arithmetic; the
// session store.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "agent/config/configuracion.h"
#include "agent/host/st_share_memory_server.h"
#include "agent/config/horario.h"
#include "agent/service/parametros.h"

namespace {

constexpr const char* S = "ZEVKOR";
// The default host is fixed at build time, so expectations refer to the macro and hold whatever
// address was built in.
const char* const H = ZEV_DEFAULT_HOST;

// A store holding section ZEVKOR with the given keys.
struct Almacen {
  Configuracion c;
  // The section is created before its keys are set. Defaults are not filled in here, so a test can
  // still add keys before calling completa().
  explicit Almacen(std::initializer_list<std::pair<const char*, const char*>> claves = {}) {
    c.open();
    c.crea_seccion(S);
    for (const auto& kv : claves) c.set(S, kv.first, kv.second);
  }
  // A key that was never stored reads back as "0", which is why absence is tested by comparing
  // with "0".
  std::string get(const std::string& k) { return c.get(S, k.c_str()); }
  void completa() { Parametros::completa(c, S, H, nullptr); }
};

TEST(Parametros, EmptySectionGetsEveryDefaultForThreeConnections) {
  Almacen a;
  a.completa();
  // Per-connection keys are sampled across suffixes 1 to 3 rather than listed in full. CONEXIONES
  // is itself a default here, so its 3 decides how many connections get keys.
  const std::pair<const char*, const char*> esperados[] = {
      {"DEBUG", "200"}, {"VLOG", "10"}, {"LOGBUF", "2"}, {"STARTTIME", "08:00:00"}, {"ENDTIME", "20:00:00"},
      {"TIMEOUT", "30"}, {"TIME_QUEUE", "30"}, {"TRECONEXION", "3"}, {"HOST_QUEUE_BUFFER_HIGH", "40960000"},
      {"HOST_QUEUE_BUFFER_LOW", "40480000"}, {"TCP_NODELAY", "1"}, {"TCP_KEEPALIVE", "1"}, {"TCP_KEEPIDLE", "5"},
      {"TCP_KEEPINTVL", "2"}, {"TCP_KEEPCNT", "5"}, {"TCP_SNDBUF", "655350"}, {"TCP_RCVBUF", "655350"},
      {"MAXT_ESPERA_CONEXION", "10"}, {"CONEXIONES", "3"}, {"ROL", "MCAS"}, {"IPSOURCE_1", "127.0.0.1"},
      {"CONEXION_1", "1"}, {"CONEXION_2", "2"}, {"CONEXION_3", "3"}, {"ROLINTERNO_3", "G"},
      {"ENCODESOURCE_2", "EBCDIC"}, {"ENCODETARGET_3", "EBCDIC"}, {"MAX_MSG_SOURCE_1", "10000"},
      {"TIME_QUEUE_TARGET_2", "10"}, {"TIMEOUT_ESC_TARGET_3", "30"}, {"MSEG_DELAY_TARGET_1", "1"},
      {"TRECONEXION_SOURCE_3", "5"}, {"PORTTARGET_1", "5700"}, {"PORTTARGET_3", "5700"},
      {"TMAX", "100"}, {"MMAX", "50000"}, {"IP_ZEV_1", H}, {"IP_ZEV_2", H}, {"IP_ZEV_3", H},
  };
  // The key is added to the message because one loop checks the whole table and a bare mismatch
  // would not say which entry failed.
  for (const auto& kv : esperados) EXPECT_EQ(a.get(kv.first), kv.second) << kv.first;
  // Keys without a default stay missing; nothing is stored for a fourth connection.
  for (const char* k : {"PORTSOURCE_1", "ROL_1", "IPSOURCE_2", "CONEXION_4", "ROLINTERNO_4", "TIME_OUT"})
    EXPECT_EQ(a.get(k), "0") << k;
}

// An explicit "0" cannot be told from a missing key when read back, so CONEXIONES=0 becomes 3,
// while nonzero values such as DEBUG=5 survive.
TEST(Parametros, GivenValuesAreKeptAndZeroCountsAsMissing) {
  Almacen a({{"DEBUG", "5"}, {"STARTTIME", "07:30:00"}, {"CONEXIONES", "0"}, {"ROLINTERNO_2", "C"},
             {"PORTTARGET_2", "6000"}, {"TYPESOURCE_2", "1"}});
  a.completa();
  EXPECT_EQ(a.get("DEBUG"), "5");
  EXPECT_EQ(a.get("STARTTIME"), "07:30:00");
  EXPECT_EQ(a.get("CONEXIONES"), "3");
  EXPECT_EQ(a.get("ROLINTERNO_2"), "C");
  EXPECT_EQ(a.get("PORTTARGET_2"), "6000");
  EXPECT_EQ(a.get("TYPESOURCE_2"), "1");
}

struct CasoDirecciones {
  const char* nombre;
  // Null leaves the key out of the store, while "0" stores it explicitly; PrimeraCero shows that
  // both lead to the same result.
  const char* dadas[3];     // IP_ZEV_1..3 in the file, null when missing
  const char* esperadas[3]; // after the defaults, null meaning the default host
};

class CadenaDirecciones : public ::testing::TestWithParam<CasoDirecciones> {};

TEST_P(CadenaDirecciones, Resolves) {
  const CasoDirecciones& k = GetParam();
  Almacen a;
  // Array index i maps to key suffix i + 1, so dadas[0] is IP_ZEV_1.
  for (int i = 0; i < 3; ++i)
    if (k.dadas[i]) a.c.set(S, ("IP_ZEV_" + std::to_string(i + 1)).c_str(), k.dadas[i]);
  a.completa();
  for (int i = 0; i < 3; ++i)
    EXPECT_EQ(a.get("IP_ZEV_" + std::to_string(i + 1)), k.esperadas[i] ? k.esperadas[i] : H) << "IP_ZEV_" << i + 1;
}

INSTANTIATE_TEST_SUITE_P(
    Parametros, CadenaDirecciones,
    ::testing::Values(
        CasoDirecciones{"Ninguna", {nullptr, nullptr, nullptr}, {nullptr, nullptr, nullptr}},
        CasoDirecciones{"SoloSegunda", {nullptr, "10.0.0.2", nullptr}, {nullptr, nullptr, nullptr}},
        CasoDirecciones{"SegundaYTercera", {nullptr, "10.0.0.2", "10.0.0.3"}, {nullptr, nullptr, nullptr}},
        CasoDirecciones{"PrimeraCero", {"0", "10.0.0.2", nullptr}, {nullptr, nullptr, nullptr}},
        CasoDirecciones{"SoloPrimera", {"10.0.0.1", nullptr, nullptr}, {"10.0.0.1", "10.0.0.1", "10.0.0.1"}},
        CasoDirecciones{"PrimeraYSegunda", {"10.0.0.1", "10.0.0.2", nullptr}, {"10.0.0.1", "10.0.0.2", "10.0.0.2"}},
        CasoDirecciones{"PrimeraYTercera", {"10.0.0.1", nullptr, "10.0.0.3"}, {"10.0.0.1", "10.0.0.1", "10.0.0.3"}},
        CasoDirecciones{"Todas", {"10.0.0.1", "10.0.0.2", "10.0.0.3"}, {"10.0.0.1", "10.0.0.2", "10.0.0.3"}}),
    [](const ::testing::TestParamInfo<CasoDirecciones>& i) { return std::string(i.param.nombre); });

struct CasoBuffer {
  const char* nombre;
  const char* dado;  // null: missing
  const char* esperado;
};

class BufferSocket : public ::testing::TestWithParam<CasoBuffer> {};

TEST_P(BufferSocket, SendAndReceiveFollowTheSameRule) {
  const CasoBuffer& k = GetParam();
  Almacen a;
  // For the missing case neither key is set, which differs from storing an empty or zero value.
  if (k.dado) {
    a.c.set(S, "TCP_SNDBUF", k.dado);
    a.c.set(S, "TCP_RCVBUF", k.dado);
  }
  a.completa();
  EXPECT_EQ(a.get("TCP_SNDBUF"), k.esperado);
  EXPECT_EQ(a.get("TCP_RCVBUF"), k.esperado);
}

// Missing, zero, non-numeric and overflowing values take the default 655350. Valid numbers below
// 65535 are raised to it, so 1000 and -5 both give 65535, and larger ones such as 70000 stay.
// "12abc" is rejected as a whole, not read as 12.
INSTANTIATE_TEST_SUITE_P(
    Parametros, BufferSocket,
    ::testing::Values(CasoBuffer{"Falta", nullptr, "655350"}, CasoBuffer{"Cero", "0", "655350"},
                      CasoBuffer{"Pequeno", "1000", "65535"}, CasoBuffer{"Negativo", "-5", "65535"},
                      CasoBuffer{"Limite", "65535", "65535"}, CasoBuffer{"Grande", "70000", "70000"},
                      CasoBuffer{"Letras", "abc", "655350"}, CasoBuffer{"CifrasYLetras", "12abc", "655350"},
                      CasoBuffer{"Desborde", "99999999999", "655350"}),
    [](const ::testing::TestParamInfo<CasoBuffer>& i) { return std::string(i.param.nombre); });

TEST(Parametros, DumpListsTheKeysOfEachConfiguredConnectionInOrder) {
  // Two connections instead of the default three, so the dump has to follow CONEXIONES. Only the
  // first address is given, which lets the second show the inherited one.
  Almacen a({{"CONEXIONES", "2"}, {"PORTSOURCE_1", "7001"}, {"IP_ZEV_1", "10.1.1.1"}});
  a.completa();
  char d[7996];
  Parametros::vuelca(a.c, S, "VER", d, sizeof d);
  std::string t = d;
  // Searching backwards from position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(t.rfind("PARAMETROS [ZEVKOR] \n   VERSION=[VER] \n   TEST=[0] \n   DEBUG=[200] \n ", 0), 0u) << t;
  // 11 general lines, 27 per connection, 13 closing lines.
  size_t lineas = 0;
  // Each dumped value closes with this mark, so counting marks counts lines. The title line has a
  // space before its bracket's line break too, but is followed by more blanks.
  for (size_t i = t.find("] \n "); i != std::string::npos; i = t.find("] \n ", i + 1)) ++lineas;
  EXPECT_EQ(lineas, 11u + 27u * 2u + 13u);
  EXPECT_NE(t.find("  CONEXIONES=[2] \n   CONEXION_1=[1] \n   CONEXION_MULT_1=[0] \n   COMTYPESOURCE_1=[0] \n "
                   "  IPSOURCE_1=[127.0.0.1] \n   PORTSOURCE_1=[7001] \n   ROL=[MCAS] \n   ROLINTERNO_1=[G] \n "),
            std::string::npos)
      << t;
  EXPECT_NE(t.find("  COMTYPETARGET_2=[0] \n   IP_ZEV_2=[10.1.1.1] \n   PORTTARGET_2=[5700] \n "), std::string::npos);
  // Inside the block of connection 2 the source address still carries suffix 1 and ROL has no
  // suffix, whereas the port is its own and reads 0 because it has no default.
  EXPECT_NE(t.find("  CONEXION_2=[2] \n   CONEXION_MULT_2=[0] \n   COMTYPESOURCE_2=[0] \n   IPSOURCE_1=[127.0.0.1] \n "
                   "  PORTSOURCE_2=[0] \n   ROL=[MCAS] \n "),
            std::string::npos);
  EXPECT_EQ(t.find("CONEXION_3"), std::string::npos);
  EXPECT_NE(t.find("  HOST_QUEUE_BUFFER_TARGET_2=[0] \n   TIMEOUT_LEC_TARGET_2=[30] \n   TIMEOUT_ESC_TARGET_2=[30] \n "
                   "  TIME_OUT=[0] \n   MAXT_ESPERA_CONEXION=[10] \n "),
            std::string::npos);
  const std::string fin = "  TCP_KEEPALIVE=[1] \n   TCP_NODELAY=[1] \n   TCP_KEEPIDLE=[5] \n   TCP_KEEPINTVL=[2] \n "
                          "  TCP_KEEPCNT=[5] \n ";
  // Without this check a dump shorter than the expected ending would make the unsigned subtraction
  // below wrap around.
  ASSERT_GE(t.size(), fin.size());
  EXPECT_EQ(t.substr(t.size() - fin.size()), fin);
}

TEST(Parametros, DumpIsCutToItsArea) {
  Almacen a;
  a.completa();
  char completo[7996];
  Parametros::vuelca(a.c, S, "VER", completo, sizeof completo);
  char corto[64];
  // The area is filled with a nonzero byte so that the terminator found below must have been
  // written by the dump itself.
  std::memset(corto, 'x', sizeof corto);
  Parametros::vuelca(a.c, S, "VER", corto, sizeof corto);
  // A 64-byte area holds 63 characters and the terminating NUL; the next check requires those 63
  // to be the start of the full dump.
  EXPECT_EQ(std::strlen(corto), sizeof corto - 1);
  EXPECT_EQ(std::string(completo, sizeof corto - 1), corto);
  // Three connections' worth of lines still fit in the full area.
  EXPECT_NE(std::string(completo).find("  TCP_KEEPCNT=[5] \n "), std::string::npos);
}

struct CasoHora {
  const char* texto;
  // Seconds returned when the text does not have exactly three parts.
  int defecto;
  int segundos;
};

class HoraDelDia : public ::testing::TestWithParam<CasoHora> {};

TEST_P(HoraDelDia, ParsesThreeParts) {
  EXPECT_EQ(Horario::segundos(GetParam().texto, GetParam().defecto), GetParam().segundos) << GetParam().texto;
}

// 07:30:00 is 7 * 3600 + 30 * 60 = 27000. Two or four parts give the default, but "aa:bb:cc" has
// three, so its parts count as zero and the result is 0 rather than 28800.
INSTANTIATE_TEST_SUITE_P(Horario, HoraDelDia,
                         ::testing::Values(CasoHora{"07:30:00", 28800, 27000}, CasoHora{"20:00:00", 72000, 72000},
                                           CasoHora{"08:00", 28800, 28800}, CasoHora{"", 72000, 72000},
                                           CasoHora{"0", 28800, 28800}, CasoHora{"1:2:3:4", 28800, 28800},
                                           CasoHora{"aa:bb:cc", 28800, 0}, CasoHora{"23:59:59", 0, 86399}));

TEST(Horario, SleepUntilTheWindowOpens) {
  // Seconds since midnight. After closing time the sleep crosses midnight: from 72001 it is 86400
  // - 72001 + 28800 = 43199. The last case is a window of a single second, which still counts as
  // open.
  const struct {
    int ahora, inicio, fin, dormir;
  } casos[] = {
      {75600, 28800, 72000, 39600},  // 21:00 with the default window
      {3600, 28800, 72000, 25200},   // 01:00: until 08:00 the same day
      {28800, 28800, 72000, 0},      // the window's edges are inside it
      {72000, 28800, 72000, 0},
      {72001, 28800, 72000, 43199},
      {27000, 27000, 27000, 0},
  };
  for (const auto& k : casos) EXPECT_EQ(Horario::a_dormir(k.ahora, k.inicio, k.fin), k.dormir) << k.ahora;
}

// The requested sleep is 39600 seconds, eleven hours, so the test finishes only if the stop flag
// is honoured.
TEST(Horario, StopEndsTheSleep) {
  // With the flag already set, the call must return false without starting to wait.
  std::atomic<bool> parar{true};
  EXPECT_FALSE(Horario::duerme(39600, 28800, parar));
  parar = false;
  // Here the flag changes during the sleep, which proves it is polled while waiting and not just
  // on entry.
  std::thread t([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    parar = true;
  });
  EXPECT_FALSE(Horario::duerme(39600, 28800, parar));
  // The thread must be joined before it and the flag it refers to go out of scope; destroying a
  // joinable thread ends the process.
  t.join();
}

namespace fs = std::filesystem;

TEST(SesionesDat, CreatedAfreshAndRemovedByCerrar) {
  // The process id keeps test programs running at the same time out of each other's folders.
  fs::path raiz = fs::temp_directory_path() / ("tramex-sesiones-" + std::to_string(::getpid()));
  fs::create_directories(raiz / "data");
  const fs::path archivo = raiz / "data" / "sesiones.dat";
  {
    // A leftover file of another size and nonzero content. The inner scope closes the stream, so
    // the bytes are on disk before the server opens the file.
    std::ofstream viejo(archivo, std::ios::binary);
    viejo << std::string(100, 'z');
  }
  ::setenv("ZEVROOTDIR", raiz.c_str(), 1);
  // The root variable has to be set before this first call, which creates the file.
  QORZEV::st_share_memory_server* s = QORZEV::SHARE_MEMORY_SERVER::instance();
  EXPECT_EQ(s->ruta_archivo(), archivo.string());
  ASSERT_NE(s->direccion(), nullptr);
  EXPECT_EQ(fs::file_size(archivo), QORZEV::st_share_memory_server::LONGITUD);
  // Any remaining 'z' would show that the old content was reused.
  for (size_t i = 0; i < QORZEV::st_share_memory_server::LONGITUD; ++i) EXPECT_EQ(s->direccion()[i], 0);
  EXPECT_EQ(QORZEV::SHARE_MEMORY_SERVER::instance(), s);
  s->cerrar();
  EXPECT_EQ(s->direccion(), nullptr);
  EXPECT_FALSE(fs::exists(archivo));
  s->cerrar();  // a second close finds nothing to remove
  fs::remove_all(raiz);
}

// The threadsafe style runs the test program anew for each child, so the singleton starts unused
// there instead of being inherited from an earlier test. Each child reports its result through its
// exit status.
TEST(SesionesDatDeathTest, WithoutRootUsesTmpAndMissingFolderLeavesNoMapping) {
  ::testing::FLAGS_gtest_death_test_style = "threadsafe";
  // Only the path is judged, since /tmp/data may or may not exist on the machine.
  EXPECT_EXIT(
      {
        ::unsetenv("ZEVROOTDIR");
        QORZEV::st_share_memory_server* s = QORZEV::SHARE_MEMORY_SERVER::instance();
        bool ok = s->ruta_archivo() == "/tmp/data/sesiones.dat";
        s->cerrar();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
  // With the folder missing there is no mapping, and closing must still work with nothing mapped.
  EXPECT_EXIT(
      {
        ::setenv("ZEVROOTDIR", "/nonexistent-tramex-root", 1);
        QORZEV::st_share_memory_server* s = QORZEV::SHARE_MEMORY_SERVER::instance();
        bool ok = s->direccion() == nullptr;
        s->cerrar();
        std::exit(ok ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "");
}

}  // namespace
