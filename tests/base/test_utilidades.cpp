// Text, date and code-page helpers.
#include "libqor/util/utilidades.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Pins down the contracts of the helpers with fixed inputs and exact results. Where a helper has
// many cases, a small struct holds the input and the expected value, a fixture class carries it as
// its parameter, and one test body reads it through GetParam, so a new case is just one more row.
// The tests on errno, the environment and the clock depend on process-wide state, so they set that
// state themselves or compare against a second reading.
TEST(Ebcdic, TablesAreInverseBijections) {
  // 256 inputs that never share an output must reach all 256 values, so this array alone proves
  // that no ASCII value is missing.
  bool visto[256] = {};
  for (int e = 0; e < 256; ++e) {
    unsigned char a = tabla_ebcdic_a_ascii[e];
    EXPECT_FALSE(visto[a]) << "ASCII value reached twice: " << int(a);
    visto[a] = true;
    EXPECT_EQ(tabla_ascii_a_ebcdic[a], e);
  }
}

// The first two calls use one buffer as source and destination, so the converters must work in
// place. The second half starts from the other code page, because a round trip in one direction
// would not show a fault in the other.
TEST(Ebcdic, RoundTripOfEveryByteValueBothWays) {
  unsigned char todos[256], b[256];
  for (int i = 0; i < 256; ++i) todos[i] = static_cast<unsigned char>(i);
  memcpy(b, todos, 256);
  EXPECT_EQ(ascii_a_ebcdic(b, b, 256), 256);
  EXPECT_EQ(ebcdic_a_ascii(b, b, 256), 256);
  EXPECT_EQ(memcmp(b, todos, 256), 0);
  EXPECT_EQ(ebcdic_a_ascii(todos, b, 256), 256);
  EXPECT_EQ(ascii_a_ebcdic(b, b, 256), 256);
  EXPECT_EQ(memcmp(b, todos, 256), 0);
}

TEST(Ebcdic, KnownValues) {
  const unsigned char e[] = {0xF0, 0xF0, 0xF1, 0xF2, 0x40, 0x25, 0x05, 0xC1, 0xE9, 0x81, 0xA9};
  // The converter writes exactly 11 bytes and no terminator; the extra zero byte is what ends the
  // string built from this array.
  char a[sizeof e + 1] = {};
  EXPECT_EQ(ebcdic_a_ascii(e, a, sizeof e), int(sizeof e));
  EXPECT_EQ(std::string(a), std::string("0012 \n\tAZaz"));
  // A zero or negative length converts nothing and returns 0, so the old content must survive.
  char sin_tocar[4] = {'x', 'y', 'z', 0};
  EXPECT_EQ(ebcdic_a_ascii(e, sin_tocar, 0), 0);
  EXPECT_EQ(ebcdic_a_ascii(e, sin_tocar, -3), 0);
  EXPECT_STREQ(sin_tocar, "xyz");
}

struct CampoCaso {
  // Raw field bytes with no terminator; the length travels separately.
  std::vector<unsigned char> bytes;
  int esperado;
};
class CampoAEntero : public ::testing::TestWithParam<CampoCaso> {};
TEST_P(CampoAEntero, Value) {
  const CampoCaso& c = GetParam();
  EXPECT_EQ(campo_a_entero(c.bytes.data(), static_cast<int>(c.bytes.size())), c.esperado);
}
// Nothing tells the function which code page it gets: 0xF0 0xF0 0xF4 0xF2 and the ASCII characters
// 0042 both read as 42. An all-blank field and a field of length 0 both give 0, so 0 does not
// prove that digits were present.
INSTANTIATE_TEST_SUITE_P(
    Casos, CampoAEntero,
    ::testing::Values(CampoCaso{{0xF0, 0xF0, 0xF4, 0xF2}, 42}, CampoCaso{{'0', '0', '4', '2'}, 42},
                      CampoCaso{{0x40, 0x40, 0x40, 0x40}, 0},
                      CampoCaso{{0x40, 0x40, 0xF1, 0xF7}, 17},  // leading blanks
                      CampoCaso{{0x60, 0xF1, 0xF2}, -12},       // EBCDIC minus sign
                      CampoCaso{{'1', '2', 'A', '3'}, 12},      // stops at first non-digit
                      CampoCaso{{0xF1, 0xF2, 0xF3, 0xF4}, 1234}, CampoCaso{{'7'}, 7},
                      CampoCaso{{}, 0}));

TEST(CampoAEntero, OnlyTheGivenLengthIsRead) {
  // Digits go on after the given length, so reading too far would give 1234 instead of 12.
  const unsigned char b[] = {'1', '2', '3', '4'};
  EXPECT_EQ(campo_a_entero(b, 2), 12);
}

struct FechaCaso {
  // The wanted format comes before the format of the text, in the same order as the function's
  // arguments.
  const char* destino;
  const char* origen;
  const char* texto;
  int esperado;
};
class ConvierteFecha : public ::testing::TestWithParam<FechaCaso> {};
TEST_P(ConvierteFecha, Value) {
  const FechaCaso& c = GetParam();
  EXPECT_EQ(convierte_fecha(c.destino, c.origen, c.texto), c.esperado)
      << c.destino << " <- " << c.origen << " " << c.texto;
}
// The result is a number, so leading zeros vanish: 20260105 as DDMMAA is 050126, returned as
// 50126. Two-digit years belong to 20xx, so 99 becomes 2099. A part the source format lacks counts
// as 0, as in 2604 giving 20260400, and an unknown format on either side gives 0.
INSTANTIATE_TEST_SUITE_P(
    Casos, ConvierteFecha,
    ::testing::Values(FechaCaso{"AAAAMMDD", "DD/MM/AAAA", "13/12/2026", 20261213},
                      FechaCaso{"MMDD", "DDMMAA", "131226", 1213},
                      FechaCaso{"DDMMAA", "AAAAMMDD", "20260105", 50126},
                      FechaCaso{"AAMM", "AAAA/MM/DD", "2026/07/31", 2607},
                      FechaCaso{"MMAA", "AAAAMM", "202611", 1126},
                      FechaCaso{"AAAAMM", "MMAA", "0326", 202603},
                      FechaCaso{"AAAAMMDD", "AAMM", "2604", 20260400},
                      FechaCaso{"AAAAMMDD", "DDMMAA", "311299", 20991231},
                      FechaCaso{"XX", "DD/MM/AAAA", "13/12/2026", 0},
                      FechaCaso{"AAAAMMDD", "YYYY", "2026", 0},
                      // a short text: the missing parts read as 0
                      FechaCaso{"AAAAMMDD", "DD/MM/AAAA", "13/1", 113}));

TEST(ConvierteFecha, NullArgumentsGiveZero) {
  EXPECT_EQ(convierte_fecha(nullptr, "DDMMAA", "131226"), 0);
  EXPECT_EQ(convierte_fecha("MMDD", nullptr, "131226"), 0);
  EXPECT_EQ(convierte_fecha("MMDD", "DDMMAA", nullptr), 0);
}

struct DivideCaso {
  // The delimiter is matched as a whole string, so "<>" splits only where both characters stand
  // together.
  std::string texto, delim;
  std::vector<std::string> piezas;
};
class Divide : public ::testing::TestWithParam<DivideCaso> {};
TEST_P(Divide, Pieces) {
  const DivideCaso& c = GetParam();
  EXPECT_EQ(divide(c.texto, c.delim), c.piezas);
}
// Text with n delimiters gives n + 1 pieces and empty ones are kept: "::" gives three, "a:b:" ends
// with an empty one, and empty text gives one empty piece, not an empty list.
INSTANTIATE_TEST_SUITE_P(
    Casos, Divide,
    ::testing::Values(DivideCaso{"08:00:00", ":", {"08", "00", "00"}},
                      DivideCaso{"8:00", ":", {"8", "00"}}, DivideCaso{"a:b:", ":", {"a", "b", ""}},
                      DivideCaso{"::", ":", {"", "", ""}}, DivideCaso{"sin", ":", {"sin"}},
                      DivideCaso{"", ":", {""}}, DivideCaso{"a<>b<>c", "<>", {"a", "b", "c"}}));

// Both slashes separate, even mixed in one path, and whichever comes last decides; a path ending
// in one has an empty base name.
TEST(NombreBase, Separators) {
  EXPECT_EQ(nombre_base("C:\\inst/bin\\Tramex"), "Tramex");
  EXPECT_EQ(nombre_base("/a\\b/c"), "c");
  EXPECT_EQ(nombre_base("Tramex"), "Tramex");
  EXPECT_EQ(nombre_base("dir/"), "");
}

TEST(Iguales, NullAndContent) {
  EXPECT_TRUE(iguales(nullptr, nullptr));
  EXPECT_FALSE(iguales("a", nullptr));
  EXPECT_FALSE(iguales(nullptr, "a"));
  EXPECT_TRUE(iguales("abc", "abc"));
  EXPECT_FALSE(iguales("abc", "abd"));
}

TEST(AHexa, UpperCaseAndTerminated) {
  const unsigned char b[] = {0x00, 0x0F, 0xA5, 0xFF};
  // Two digits for each of the four bytes plus the terminator. The fill with 'x' below makes a
  // missing terminator visible.
  char out[9];
  memset(out, 'x', sizeof out);
  a_hexa(b, 4, out);
  EXPECT_STREQ(out, "000FA5FF");
  a_hexa(b, 0, out);
  EXPECT_STREQ(out, "");
}

TEST(ErrnoTexto, ShowsThePendingNumberAndText) {
  // Set right before the call, because any library call in between could change errno.
  errno = ENOENT;
  std::string t = errno_texto();
  // rfind with position 0 can match only at the start, so this is a prefix test.
  EXPECT_EQ(t.rfind("ERRNO=2 [", 0), 0u) << t;
  EXPECT_NE(t.find(strerror(ENOENT)), std::string::npos);
  EXPECT_EQ(t.back(), ']');
  EXPECT_EQ(errno_texto(EACCES).rfind("ERRNO=13 [", 0), 0u);
}

TEST(Entorno, ValueDefaultAndCut) {
  // Clears a value inherited from the shell, which would hide the default.
  unsetenv("ZEV_TEST_VAR");
  EXPECT_EQ(entorno("ZEV_TEST_VAR", "/tmp"), "/tmp");
  setenv("ZEV_TEST_VAR", "valor", 1);
  EXPECT_EQ(entorno("ZEV_TEST_VAR", "/tmp"), "valor");
  // Values are cut to 127 characters without an error, so a long path would come back shortened.
  setenv("ZEV_TEST_VAR", std::string(300, 'a').c_str(), 1);
  EXPECT_EQ(entorno("ZEV_TEST_VAR", "/tmp").size(), 127u);
  unsetenv("ZEV_TEST_VAR");
}

TEST(LeeLinea, LinesAndEnd) {
  FILE* f = tmpfile();
  ASSERT_NE(f, nullptr);
  fputs("uno\ndos largo\n", f);
  // A stream needs repositioning between writing and reading.
  rewind(f);
  // Room for 7 characters and the terminator. "dos largo\n" has 10, so it comes back as 7 and then
  // 3, and only a piece ending in a newline completes a line.
  char b[8];
  EXPECT_EQ(lee_linea(b, sizeof b, f), 4);
  EXPECT_STREQ(b, "uno\n");
  EXPECT_EQ(lee_linea(b, sizeof b, f), 7);  // cut at size-1
  EXPECT_STREQ(b, "dos lar");
  EXPECT_EQ(lee_linea(b, sizeof b, f), 3);
  EXPECT_EQ(lee_linea(b, sizeof b, f), -1);
  fclose(f);
}

TEST(FechaHora, TextFormAndSecondsOfDay) {
  std::string t = fecha_hora_texto();
  // Stops here on a wrong size, since the index checks below need all 19 characters.
  ASSERT_EQ(t.size(), 19u) << t;
  EXPECT_EQ(t[2], '/');
  EXPECT_EQ(t[5], '/');
  EXPECT_EQ(t[10], '-');
  EXPECT_EQ(t[13], ':');
  // The current time can only be checked for shape; fixed one-digit values prove the padding with
  // zeros.
  FechaHora f{};
  f.dia = 5, f.mes = 1, f.anio = 2026, f.hora = 7, f.minuto = 3, f.segundo = 9;
  char b[32];
  fecha_hora_texto(f, b, sizeof b);
  EXPECT_STREQ(b, "05/01/2026-07:03:09");

  time_t ahora = time(nullptr);
  struct tm lt;
  localtime_r(&ahora, &lt);
  int esperado = lt.tm_hour * 3600 + lt.tm_min * 60 + lt.tm_sec;
  int s = segundos_del_dia();
  EXPECT_GE(s, 0);
  // A day with an added hour lasts 90000 seconds, so values above 86399 are allowed.
  EXPECT_LT(s, 86400 + 3600);
  EXPECT_LE(std::abs(s - esperado), 3602);  // a DST change day may shift by an hour
}

}  // namespace
