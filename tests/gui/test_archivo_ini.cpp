// The INI reader/writer: values read in place, writes that change only what
// they must (other sections, keys, comments, line ends and positions kept).
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <functional>

#include "gui/ayuda_gui.h"
#include "gui/comun/archivo_ini.h"

namespace {

using gui_prueba::escribe_bytes;
using gui_prueba::lee_bytes;

struct CasoEscritura {
  const char* nombre;
  QByteArray antes;
  std::function<void(ArchivoIni&)> cambios;
  QByteArray despues;
};

class EscrituraIni : public ::testing::TestWithParam<CasoEscritura> {};

TEST_P(EscrituraIni, SoloCambiaLoPedido) {
  QTemporaryDir dir;
  const QString ruta = dir.filePath("a.cfg");
  escribe_bytes(ruta, GetParam().antes);
  ArchivoIni ini(ruta);
  ASSERT_TRUE(ini.carga());
  GetParam().cambios(ini);
  ASSERT_TRUE(ini.guarda());
  EXPECT_EQ(lee_bytes(ruta), GetParam().despues);
  // Read back, the values written are there.
  ArchivoIni otra(ruta);
  ASSERT_TRUE(otra.carga());
  EXPECT_EQ(otra.texto().toUtf8(), ini.texto().toUtf8());
}

const QByteArray kZevkor =
    "; agent settings\r\n"
    "[OTRA]\r\n"
    "DEBUG=5\r\n"
    "\r\n"
    "[ZEVKOR]\r\n"
    "# central addresses\r\n"
    "IPTARGET_1=10.0.0.1\r\n"
    "Debug = 150\r\n"
    "X=1\r\n"
    "\r\n"
    "; tail comment\r\n"
    "[FIN]\r\n"
    "K=v\r\n";

INSTANTIATE_TEST_SUITE_P(
    Casos, EscrituraIni,
    ::testing::Values(
        CasoEscritura{"ClaveExistenteConservaNombreYBlancos", kZevkor,
                      [](ArchivoIni& i) { i.escribe("zevkor", "DEBUG", "350"); },
                      QByteArray(kZevkor).replace("Debug = 150", "Debug = 350")},
        CasoEscritura{"ClaveNuevaTrasLaUltimaDeSuSeccion", kZevkor,
                      [](ArchivoIni& i) {
                        i.escribe("ZEVKOR", "IP_ZEV_1", "10.0.0.1");
                        i.escribe("ZEVKOR", "CFGVER", "1.0.0.0");
                      },
                      QByteArray(kZevkor).replace(
                          "X=1\r\n", "X=1\r\nIP_ZEV_1=10.0.0.1\r\nCFGVER=1.0.0.0\r\n")},
        CasoEscritura{"SeccionNuevaAlFinal", kZevkor,
                      [](ArchivoIni& i) { i.escribe("Prod", "IPS", "1.1.1.1,2.2.2.2"); },
                      kZevkor + "\r\n[Prod]\r\nIPS=1.1.1.1,2.2.2.2\r\n"},
        CasoEscritura{"FinDeLineaLFYSinFinalNiBom",
                      "\xEF\xBB\xBF[A]\nk=1\n[B]\nz=2",
                      [](ArchivoIni& i) {
                        i.escribe("B", "z", "3");
                        i.escribe("B", "n", "4");
                        i.escribe("A", "k", "");
                      },
                      "\xEF\xBB\xBF[A]\nk=\n[B]\nz=3\nn=4\n"},
        CasoEscritura{"ArchivoVacio", "",
                      [](ArchivoIni& i) { i.escribe("ZEVKOR", "DEBUG", "200"); },
                      "[ZEVKOR]\nDEBUG=200\n"},
        // LF ends with CRs of their own (one line ending in CR LF, one in
        // CR CR LF): every byte back as it came, read after read.
        CasoEscritura{"RetornosDeCarroPropiosConFinLF", "[S]\nA=1\r\nB=2\r\r\nC=3\n",
                      [](ArchivoIni& i) { i.escribe("S", "C", "4"); },
                      "[S]\nA=1\r\nB=2\r\r\nC=4\n"},
        // Mixed ends (the first one CR LF): each line keeps its own.
        CasoEscritura{"FinesMezcladosSeConservan", "[S]\r\nA=1\nB=2\r\n",
                      [](ArchivoIni& i) { i.escribe("S", "N", "3"); },
                      "[S]\r\nA=1\nB=2\r\nN=3\n"},
        // Not UTF-8 (a single-byte code page): every byte goes back as it came.
        CasoEscritura{"TextoLatin1SeConservaByteAByte",
                      "; se\xF1" "al de prueba\r\n[ZEVKOR]\r\nNOMBRE=Caf\xE9\r\nDEBUG=5\r\n",
                      [](ArchivoIni& i) { i.escribe("ZEVKOR", "DEBUG", "300"); },
                      "; se\xF1" "al de prueba\r\n[ZEVKOR]\r\nNOMBRE=Caf\xE9\r\nDEBUG=300\r\n"}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(LecturaIni, ValoresSeccionesYDefectos) {
  ArchivoIni ini("/nonexistent/x.cfg");
  EXPECT_FALSE(ini.carga());
  EXPECT_FALSE(ini.tiene_seccion("ZEVKOR"));
  EXPECT_EQ(ini.lee("ZEVKOR", "DEBUG", "d"), "d");

  ini.pon_texto(QString::fromUtf8(kZevkor));
  EXPECT_TRUE(ini.tiene_seccion("zevkor"));
  EXPECT_FALSE(ini.tiene_seccion("ZEV"));
  EXPECT_EQ(ini.lee("ZEVKOR", "debug"), "150");         // any case, trimmed
  EXPECT_EQ(ini.lee("OTRA", "DEBUG"), "5");             // each section its own keys
  EXPECT_EQ(ini.lee("ZEVKOR", "K", "none"), "none");    // a key of a later section
  EXPECT_TRUE(ini.tiene_clave("FIN", "K"));
  EXPECT_FALSE(ini.tiene_clave("ZEVKOR", "# central addresses"));
  EXPECT_EQ(ini.fin_linea(), "\r\n");
}

// A file that is not text (a NUL byte: binary data, UTF-16) is refused and
// never written over, not even after values were set.
TEST(LecturaIni, ArchivoQueNoEsTextoSeRechazaIntacto) {
  QTemporaryDir dir;
  for (const QByteArray& contenido : {QByteArray("[ZEVKOR]\nDEBUG=5\n\0\x01\x02", 20),
                                      QByteArray("\xFF\xFE[\0S\0]\0\n\0", 10)}) {
    const QString ruta = dir.filePath("a.cfg");
    escribe_bytes(ruta, contenido);
    ArchivoIni ini(ruta);
    EXPECT_FALSE(ini.carga());
    EXPECT_FALSE(ini.tiene_seccion("ZEVKOR"));
    ini.escribe("ZEVKOR", "DEBUG", "300");
    EXPECT_FALSE(ini.guarda());
    EXPECT_EQ(lee_bytes(ruta), contenido);
  }
}

// A file read as Latin-1 whose edit leaves text that Latin-1 bytes would not
// give back - the only invalid UTF-8 gone, or a value Latin-1 cannot hold -
// reads back as the same text.
TEST(LecturaIni, Latin1EditadoSeReleeComoSeEscribio) {
  QTemporaryDir dir;
  const QString ruta = dir.filePath("a.cfg");
  struct Caso {
    QByteArray antes;
    QString valor;
  };
  for (const Caso& caso : {Caso{"; \xC3\xA9\r\n[S]\r\nK=caf\xE9\r\n", "x"},
                           Caso{"; se\xF1" "al\r\n[S]\r\nK=1\r\n", QStringLiteral("\u20AC")}}) {
    escribe_bytes(ruta, caso.antes);
    ArchivoIni ini(ruta);
    ASSERT_TRUE(ini.carga());
    ini.escribe("S", "K", caso.valor);
    ASSERT_TRUE(ini.guarda());
    ArchivoIni otra(ruta);
    ASSERT_TRUE(otra.carga());
    EXPECT_EQ(otra.texto(), ini.texto());
    EXPECT_EQ(otra.lee("S", "K"), caso.valor);
  }
}

TEST(LecturaIni, ValorConIgualYClaveVacia) {
  ArchivoIni ini("x");
  ini.pon_texto("[S]\n=sin clave\nA=b=c\n  B  =  con blancos  \n");
  EXPECT_EQ(ini.lee("S", "A"), "b=c");
  EXPECT_EQ(ini.lee("S", "B"), "con blancos");
  EXPECT_FALSE(ini.tiene_clave("S", ""));
}

}  // namespace
