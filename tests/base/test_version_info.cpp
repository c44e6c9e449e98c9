// The version resource reader on the real program file and on crafted input.
#include "platform/version/version_info.h"

#include <gtest/gtest.h>

#include <string>

#include "log_fixture.h"

namespace {

// Checks the reader at three levels: whole files through lee_version, the section's bytes through
// interpreta_version, and the dotted number through interpreta_numeros. The text fields and the
// four numbers land in one VersionInfo, and version_texto joins the numbers again, so comparing it
// with ProductVersion shows that both came from the same source.
TEST(VersionInfo, ReadsTheAgentProgramFile) {
  VersionInfo v;
  ASSERT_TRUE(lee_version(TRAMEX_BIN, v));
  EXPECT_EQ(v.InternalName, "Tramex");
  EXPECT_EQ(v.OriginalFilename, "Tramex");
  EXPECT_EQ(v.ProductName, "Tramex");
  EXPECT_FALSE(v.CompanyName.empty());
  EXPECT_FALSE(v.LegalCopyright.empty());
  EXPECT_FALSE(v.FileDescription.empty());
  EXPECT_FALSE(v.ProductVersion.empty());
  EXPECT_EQ(v.version_texto(), v.ProductVersion);
}

TEST(VersionInfo, FilesWithoutTheResourceReadAsZero) {
  prueba::CarpetaTemporal dir;
  std::string texto = dir.ruta() + "/texto";
  prueba::escribe_archivo(texto, "no es un programa");
  for (const std::string& p : {std::string("/bin/sh"), texto, dir.ruta() + "/no_existe", dir.ruta()}) {
    VersionInfo v;
    // Old values are planted first, because a failed read must also clear what the structure held.
    v.mayor = 9;
    v.ProductName = "x";
    EXPECT_FALSE(lee_version(p, v)) << p;
    EXPECT_EQ(v.version_texto(), "0.0.0.0");
    EXPECT_EQ(v.ProductName, "");
  }
}

TEST(VersionInfo, TruncatedProgramFileIsRejected) {
  prueba::CarpetaTemporal dir;
  std::string corto = dir.ruta() + "/corto";
  // The first 200 bytes keep the start of a real program but lose what it refers to further on.
  prueba::escribe_archivo(corto, prueba::lee_archivo(TRAMEX_BIN).substr(0, 200));
  VersionInfo v;
  EXPECT_FALSE(lee_version(corto, v));
}

struct NumerosCaso {
  const char* texto;
  const char* esperado;
};
class Numeros : public ::testing::TestWithParam<NumerosCaso> {};
TEST_P(Numeros, FourSixteenBitParts) {
  VersionInfo v;
  interpreta_numeros(GetParam().texto, v.mayor, v.menor, v.build, v.revision);
  EXPECT_EQ(v.version_texto(), GetParam().esperado);
}
// Each part keeps 16 bits, so 65537 wraps to 1. Missing parts are 0, a fifth is ignored, and
// reading stops at the first part that is not a number: "x.1" gives no 1 anywhere.
INSTANTIATE_TEST_SUITE_P(Casos, Numeros,
                         ::testing::Values(NumerosCaso{"1.2.3.4", "1.2.3.4"},
                                           NumerosCaso{"1.0", "1.0.0.0"},
                                           NumerosCaso{"", "0.0.0.0"},
                                           NumerosCaso{"x.1", "0.0.0.0"},
                                           NumerosCaso{"2.65537.0.1", "2.1.0.1"},
                                           NumerosCaso{"7.8.9.10.11", "7.8.9.10"}));

TEST(VersionInfo, SectionContentParsing) {
  // Entries end in a zero byte after the leading mark. One without '=' and one with an unknown
  // name are passed over without failing the whole.
  const char ok[] = "ZEVVER1\0ProductVersion=3.1.4.1\0CompanyName=C\0sin_igual\0Otro=x\0\0";
  VersionInfo v;
  ASSERT_TRUE(interpreta_version(ok, sizeof ok, v));
  EXPECT_EQ(v.ProductVersion, "3.1.4.1");
  EXPECT_EQ(v.CompanyName, "C");
  EXPECT_EQ(v.version_texto(), "3.1.4.1");
  // The last entry has no zero byte, so only the given size can stop the reader.
  const char sin_fin[] = {'Z', 'E', 'V', 'V', 'E', 'R', '1', '\0', 'P', 'r', 'o'};
  EXPECT_TRUE(interpreta_version(sin_fin, sizeof sin_fin, v));  // no overrun
  EXPECT_FALSE(interpreta_version("OTRO\0", 5, v));
}

}  // namespace
