// The log writer on real files: levels, prefixes, dumps, header, history,
// rotation and the six buffering modes.
#include "libqor/log/qor_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

#include "log_fixture.h"

namespace {

using prueba::CarpetaTemporal;
using prueba::lee_archivo;
using prueba::lineas;
using prueba::RelojFalso;
using QOR::qorLog;

// The text after the prefix of a line, or the whole line when it has none.
std::string cuerpo(const std::string& l) {
  std::string flecha, c;
  return prueba::separa_prefijo(l, flecha, c) ? c : l;
}

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("ZEVTEST_ROOT", dir.ruta().c_str(), 1);
    carpeta_log = dir.ruta() + "/log";
    ruta = carpeta_log + "/ZEVKOR.log";
  }
  void TearDown() override {
    lg.reset();
    qorLog::set_reloj(nullptr);
    unsetenv("ZEVTEST_ROOT");
  }
  qorLog* abre(int vlog = 10, int logbuf = 2, const char* nombre = "ZEVKOR") {
    lg.reset(QOR::crea_log(nombre, "log", "ZEVTEST_ROOT", vlog, logbuf));
    return lg.get();
  }
  // abre(10, logbuf) without the opening's lines on standard error.
  qorLog* abre_en_silencio(int logbuf) {
    testing::internal::CaptureStderr();
    abre(10, logbuf);
    testing::internal::GetCapturedStderr();
    return lg.get();
  }
  std::string cierra_y_lee() {
    lg.reset();
    return lee_archivo(ruta);
  }
  void usa_reloj_falso(int fecha, int hora = 120000) {
    RelojFalso::fecha() = fecha;
    RelojFalso::hora() = hora;
    qorLog::set_reloj(&RelojFalso::leer);
  }

  CarpetaTemporal dir;
  std::string carpeta_log, ruta;
  std::unique_ptr<qorLog> lg;
};

// ---- levels ------------------------------------------------------------------

struct NivelCaso {
  int debug;
  std::vector<int> escritos, omitidos;
};
class LogNivel : public LogTest, public ::testing::WithParamInterface<NivelCaso> {};

TEST_P(LogNivel, LineWrittenExactlyWhenDebugAtLeastLevel) {
  const NivelCaso& c = GetParam();
  ASSERT_NE(abre(), nullptr);
  lg->nivel = c.debug;
  for (int l : {0, 1, 10, 25, 99, 400}) lg->log(l, "linea nivel %d", l);
  std::string t = cierra_y_lee();
  for (int l : c.escritos)
    EXPECT_NE(t.find("linea nivel " + std::to_string(l) + "\n"), std::string::npos) << l;
  for (int l : c.omitidos)
    EXPECT_EQ(t.find("linea nivel " + std::to_string(l) + "\n"), std::string::npos) << l;
}
INSTANTIATE_TEST_SUITE_P(
    Casos, LogNivel,
    ::testing::Values(NivelCaso{10, {0, 1, 10}, {25, 99, 400}},
                      NivelCaso{-1, {}, {0, 1, 10, 25, 99, 400}}, NivelCaso{0, {0}, {1, 10, 25}},
                      NivelCaso{400, {0, 1, 10, 25, 99, 400}, {}}));

// ---- text lines ----------------------------------------------------------------

TEST_F(LogTest, LinePrefixAndSingleLineBreak) {
  ASSERT_NE(abre(), nullptr);
  lg->nivel = 10;
  lg->log(0, "con salto %d\n", 1);
  lg->log(0, "sin salto %s", "x");
  lg->log(0, "%s", "");
  std::vector<std::string> ls = lineas(cierra_y_lee());
  std::vector<std::string> cuerpos;
  for (const std::string& l : ls) {
    std::string flecha, c;
    if (prueba::separa_prefijo(l, flecha, c) && flecha == "==>") cuerpos.push_back(c);
  }
  EXPECT_EQ(cuerpos, (std::vector<std::string>{"con salto 1", "sin salto x", ""}));
}

TEST_F(LogTest, TextCutAt5999Characters) {
  ASSERT_NE(abre(), nullptr);
  std::string exacto(5999, 'a'), largo(7000, 'b');
  lg->log(0, "%s", exacto.c_str());
  lg->log(0, "%s", largo.c_str());
  std::vector<std::string> ls = lineas(cierra_y_lee());
  std::vector<std::string> cuerpos;
  for (const std::string& l : ls) cuerpos.push_back(cuerpo(l));
  EXPECT_NE(std::find(cuerpos.begin(), cuerpos.end(), exacto), cuerpos.end());
  EXPECT_NE(std::find(cuerpos.begin(), cuerpos.end(), std::string(5999, 'b')), cuerpos.end());
}

// A line's text is what printf makes of its format and arguments: the
// plain conversions the writer formats itself (%d %u %c %s %%) at the edges
// of their values, and formats it leaves to the C library. Its prefix is the
// injected clock's time and the thread id, also for a time no day has.
struct TextoCaso {
  std::function<void(qorLog&)> registra;  // logs one line at level 0
  std::string esperado;
};

template <class... A>
TextoCaso texto_caso(const char* formato, A... args) {
  char b[512];
  std::snprintf(b, sizeof b, formato, args...);
  return {[=](qorLog& lg) { lg.log(0, formato, args...); }, b};
}

TEST_F(LogTest, TextIsWhatPrintfMakesOfTheFormatAndPrefixHoldsTheClock) {
  const char* volatile nulo = nullptr;
  const std::vector<TextoCaso> casos = {
      texto_caso("largo %d", 128),
      texto_caso("%d|%d|%d|%d", 0, -1, INT_MIN, INT_MAX),
      texto_caso("%u|%u", 0u, UINT_MAX),
      texto_caso("%s::Svc() data sin comprimir\n", "LocalWriterFix40123"),
      texto_caso("[%s][%s]", "", static_cast<const char*>(nulo)),
      texto_caso("ROL=%c%c", 'G', 'M'),
      texto_caso("100%% de %d%%", 7),
      texto_caso("%5d|%-4s|%x|%ld|%.2f|%03u", 42, "ab", 255u, -7L, 2.5, 9u),
      texto_caso("%s %d %s", "mixto", 3, "%d"),
      texto_caso("%s=%d luego %5.1f y %s", "plano", 3, 2.25, "fin"),
  };
  const int hilo = static_cast<int>(syscall(SYS_gettid));
  // Each case at its own time: the last one outside any day.
  const std::vector<std::pair<int, std::string>> horas = {{0, "000000"}, {235959, "235959"}, {90507, "090507"},
                                                          {1000000, "1000000"}};
  for (size_t i = 0; i < casos.size(); ++i) {
    const auto& h = horas[i % horas.size()];
    usa_reloj_falso(20260301, h.first);
    if (!lg) {
      ASSERT_NE(abre(), nullptr);
    }
    casos[i].registra(*lg);
  }
  const std::vector<std::string> ls = lineas(cierra_y_lee());
  for (size_t i = 0; i < casos.size(); ++i) {
    SCOPED_TRACE(casos[i].esperado);
    std::string esperada = horas[i % horas.size()].second + ".123:(" + std::to_string(hilo) + ")==>" + casos[i].esperado;
    if (esperada.back() == '\n') esperada.pop_back();
    EXPECT_NE(std::find(ls.begin(), ls.end(), esperada), ls.end());
  }
}

TEST_F(LogTest, FileHeaderOnOpening) {
  usa_reloj_falso(20261213, 93005);
  ASSERT_NE(abre(), nullptr);
  EXPECT_EQ(lg->fecha_proceso(), 20261213);
  EXPECT_EQ(lg->ruta(), ruta);
  EXPECT_EQ(lg->nombre(), "ZEVKOR.log");
  EXPECT_EQ(lg->raiz(), dir.ruta() + "/");
  std::vector<std::string> ls = lineas(cierra_y_lee());
  ASSERT_GE(ls.size(), 4u);
  EXPECT_EQ(ls[0], "*** INICIO(" + ruta + ") ***");
  EXPECT_EQ(ls[1], "*** INICIO(" + ruta + ") - 13/12/2026-09:30:05 ***");
  EXPECT_EQ(ls[2], "***    FECHA DE PROCESO 13/12/2026    ***");
  EXPECT_EQ(ls.back(), "*** FIN(" + ruta + ") - 13/12/2026-09:30:05 ***");
}

TEST_F(LogTest, RootWithBackslashesAndTrailingSlash) {
  CarpetaTemporal otra;
  setenv("ZEVTEST_ROOT", (otra.ruta() + "/").c_str(), 1);
  ASSERT_NE(abre(), nullptr);
  EXPECT_EQ(lg->raiz(), otra.ruta() + "/");
  EXPECT_EQ(lg->ruta(), otra.ruta() + "/log/ZEVKOR.log");
}

TEST_F(LogTest, OpeningFailsCleanlyWhenTheFolderCannotBeMade) {
  prueba::escribe_archivo(dir.ruta() + "/archivo", "x");
  setenv("ZEVTEST_ROOT", (dir.ruta() + "/archivo/sub").c_str(), 1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(abre(), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("NO SE PUDO ABRIR LOG " + dir.ruta() + "/archivo/sub/log/ZEVKOR.log\n"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("ERROR=ERRNO="), std::string::npos);
}

TEST_F(LogTest, AfterClosingLinesGoToStandardError) {
  ASSERT_NE(abre(), nullptr);
  lg->cierralog();
  EXPECT_TRUE(lg->cerrado());
  testing::internal::CaptureStderr();
  lg->log(0, "tras cierre");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("==>tras cierre\n"), std::string::npos) << err;
  EXPECT_EQ(lee_archivo(ruta).find("tras cierre"), std::string::npos);
}

// ---- dumps ---------------------------------------------------------------------

std::vector<std::string> cuerpos_dump(const std::string& texto) {
  std::vector<std::string> r;
  for (const std::string& l : lineas(texto))
    if (l.find(")==>") != std::string::npos || l.find(")th=>") != std::string::npos)
      r.push_back(cuerpo(l));
  return r;
}

std::string hexa(const unsigned char* p, size_t n) {
  std::string r(2 * n + 1, '\0');
  a_hexa(p, static_cast<int>(n), &r[0]);
  r.resize(2 * n);
  return r;
}

TEST_F(LogTest, DumpOf1000BytesAtLevel90IsCutUnlessNivelAbove90) {
  std::vector<unsigned char> d(1000);
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<unsigned char>(i * 7 + i / 256);
  ASSERT_NE(abre(), nullptr);
  lg->nivel = 90;
  lg->dump(90, 0, d.data(), d.size());
  std::vector<std::string> c = cuerpos_dump(cierra_y_lee());
  ASSERT_EQ(c.size(), 9u);
  EXPECT_EQ(c[0], hexa(&d[0], 40));
  EXPECT_EQ(c[2], hexa(&d[40], 40));
  EXPECT_EQ(c[4], "             ***     Truncados (840)     ***");
  EXPECT_EQ(c[5], hexa(&d[920], 40));
  EXPECT_EQ(c[7], hexa(&d[960], 40));

  ASSERT_NE(abre(), nullptr);
  lg->nivel = 91;
  lg->dump(90, 0, d.data(), d.size());
  c = cuerpos_dump(cierra_y_lee());
  ASSERT_EQ(c.size(), 9u + 50u);  // the earlier cut dump, then 25 rows
  EXPECT_EQ(c[9], hexa(&d[0], 40));
  EXPECT_EQ(c.back().size(), 80u);
  EXPECT_EQ(c[9 + 48], hexa(&d[960], 40));
}

TEST_F(LogTest, DumpOf300BytesIsAlwaysWhole) {
  std::vector<unsigned char> d(300);
  for (size_t i = 0; i < d.size(); ++i) d[i] = static_cast<unsigned char>(i);
  ASSERT_NE(abre(), nullptr);
  lg->nivel = 0;
  lg->dump(0, 0, d.data(), d.size());
  std::vector<std::string> c = cuerpos_dump(cierra_y_lee());
  ASSERT_EQ(c.size(), 16u);  // 7 full rows and one of 20 bytes
  EXPECT_EQ(c[14], hexa(&d[280], 20));
}

TEST_F(LogTest, RepeatedRowsAreCountedNotShown) {
  std::vector<unsigned char> iguales(200, 0x41);
  ASSERT_NE(abre(), nullptr);
  lg->dump(0, 0, iguales.data(), iguales.size());
  std::vector<std::string> c = cuerpos_dump(cierra_y_lee());
  ASSERT_EQ(c.size(), 3u);
  EXPECT_EQ(c[0], hexa(iguales.data(), 40));
  EXPECT_EQ(c[1], [] {
    std::string s;
    for (int i = 0; i < 40; ++i) s += " A";
    return s;
  }());
  EXPECT_EQ(c[2], "                    *** ultima linea se repite 5 veces ***");
}

TEST_F(LogTest, RepeatLineComesBeforeTheNextShownRowAndShortLastRowIsShown) {
  // rows: A A A B, then a short row of A's
  std::vector<unsigned char> d(120, 'A');
  d.insert(d.end(), 40, 'B');
  d.insert(d.end(), 10, 'A');
  ASSERT_NE(abre(), nullptr);
  lg->dump(0, 0, d.data(), d.size());
  std::vector<std::string> c = cuerpos_dump(cierra_y_lee());
  ASSERT_EQ(c.size(), 7u);
  EXPECT_EQ(c[2], "                    *** ultima linea se repite 3 veces ***");
  EXPECT_EQ(c[3], hexa(&d[120], 40));
  EXPECT_EQ(c[5], hexa(&d[160], 10));
}

TEST_F(LogTest, EbcdicStyleTranslatesCharactersAndDotsTheRest) {
  const unsigned char d[] = {0xF0, 0xF1, 0xC1, 0x81, 0x40, 0x00, 0x25};
  ASSERT_NE(abre(), nullptr);
  lg->dump(0, 1, d, sizeof d);
  lg->dump(0, 0, d, sizeof d);
  std::vector<std::string> c = cuerpos_dump(cierra_y_lee());
  ASSERT_EQ(c.size(), 4u);
  EXPECT_EQ(c[0], "F0F1C181400025");
  EXPECT_EQ(c[1], " 0 1 A a   . .");
  EXPECT_EQ(c[3], " . . . . @ . %");
}

// ---- history -------------------------------------------------------------------

TEST_F(LogTest, OpeningPurgesTheOldestDatedCopiesBeyondVlog) {
  mkdir(carpeta_log.c_str(), 0755);
  for (const char* n : {"ZEVKOR.log.20260101", "ZEVKOR.log.20260103", "ZEVKOR.log.20260102",
                        "OTRO.log.20260101", "ZEVKOR.log.bak", "ZEVKOR.log.2026"})
    prueba::escribe_archivo(carpeta_log + "/" + n, "x\n");
  testing::internal::CaptureStderr();
  ASSERT_NE(abre(2), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  std::deque<std::string> h = lg->historico();
  EXPECT_EQ(h, (std::deque<std::string>{carpeta_log + "/ZEVKOR.log.20260102",
                                        carpeta_log + "/ZEVKOR.log.20260103"}));
  struct stat st;
  EXPECT_NE(stat((carpeta_log + "/ZEVKOR.log.20260101").c_str(), &st), 0);
  for (const char* n : {"OTRO.log.20260101", "ZEVKOR.log.bak", "ZEVKOR.log.2026", "ZEVKOR.log.20260102"})
    EXPECT_EQ(stat((carpeta_log + "/" + n).c_str(), &st), 0) << n;
  EXPECT_NE(err.find("qorLog::max_unumlog()=>" + carpeta_log + "/ZEVKOR.log.20260103 PID="),
            std::string::npos);
}

TEST_F(LogTest, UndeletableCopyIsReportedKeptAndCounted) {
  mkdir(carpeta_log.c_str(), 0755);
  // A non-empty folder with a dated name cannot be unlinked.
  std::string terco = carpeta_log + "/ZEVKOR.log.20260101";
  mkdir(terco.c_str(), 0755);
  prueba::escribe_archivo(terco + "/dentro", "x");
  prueba::escribe_archivo(carpeta_log + "/ZEVKOR.log.20260102", "x\n");
  prueba::escribe_archivo(carpeta_log + "/ZEVKOR.log.20260103", "x\n");
  ASSERT_NE(abre(1), nullptr);
  std::deque<std::string> h = lg->historico();
  // two deletions were due: the folder (failed, kept) and 20260102
  EXPECT_EQ(h, (std::deque<std::string>{terco, carpeta_log + "/ZEVKOR.log.20260103"}));
  std::string t = cierra_y_lee();
  EXPECT_NE(t.find("PROBLEMAS DEPURANDO HISTORICO (SE IGNORA)=>NO ES POSIBLE BORRAR (" + terco +
                   ") ERRNO="),
            std::string::npos)
      << t;
}

// ---- rotation -----------------------------------------------------------------

TEST_F(LogTest, ExistingFileOfAnEarlierDateIsRotatedOnTheFirstLine) {
  mkdir(carpeta_log.c_str(), 0755);
  prueba::escribe_archivo(ruta,
                          "*** INICIO(x) ***\n***    FECHA DE PROCESO 13/12/2025    ***\nvieja\n"
                          "***    FECHA DE PROCESO 14/12/2025    ***\n");
  std::string bd = "Mar  1 2026", bt = "10:11:12";
  static char parametros[] = "PARAMETROS [ZEVKOR] \n   VERSION=[v] \n ";
  ASSERT_NE(abre(), nullptr);
  EXPECT_EQ(lg->fecha_proceso(), 20251213);
  lg->set_cabecera(&bd, &bt, parametros);
  lg->log(0, "primera del dia");
  int hoy = qorLog::ahora().fecha();
  std::string viejo = lee_archivo(ruta + ".20251213");
  EXPECT_NE(viejo.find("vieja\n"), std::string::npos);
  EXPECT_NE(viejo.find("*** REBOBINADO - "), std::string::npos);
  EXPECT_EQ(viejo.find("primera del dia"), std::string::npos);
  EXPECT_EQ(lg->historico(), std::deque<std::string>{ruta + ".20251213"});
  EXPECT_EQ(lg->fecha_proceso(), hoy);
  std::vector<std::string> ls = lineas(cierra_y_lee());
  ASSERT_GE(ls.size(), 6u);
  EXPECT_EQ(ls[0].rfind("*** REBOBINADO + ", 0), 0u);
  char fp[64];
  snprintf(fp, sizeof fp, "***    FECHA DE PROCESO %.2d/%.2d/%.4d    ***", hoy % 100, hoy / 100 % 100,
           hoy / 10000);
  EXPECT_EQ(ls[1], fp);
  EXPECT_EQ(ls[2], "BUILD-DATE [Mar  1 2026-10:11:12]");
  EXPECT_EQ(ls[3], "PARAMETROS [ZEVKOR] ");
  EXPECT_EQ(cuerpo(ls[6]), "primera del dia");
}

TEST_F(LogTest, FileOfTodayIsContinuedNotRotated) {
  usa_reloj_falso(20260301);
  ASSERT_NE(abre(), nullptr);
  lg->log(0, "uno");
  lg.reset();
  ASSERT_NE(abre(), nullptr);
  EXPECT_EQ(lg->fecha_proceso(), 20260301);
  lg->log(0, "dos");
  std::string t = cierra_y_lee();
  EXPECT_NE(t.find("uno"), std::string::npos);
  EXPECT_NE(t.find("dos"), std::string::npos);
  EXPECT_EQ(t.find("REBOBINADO"), std::string::npos);
}

TEST_F(LogTest, DumpsNeverRotate) {
  usa_reloj_falso(20260301);
  ASSERT_NE(abre(), nullptr);
  RelojFalso::fecha() = 20260302;
  const unsigned char b[] = {1, 2, 3};
  lg->dump(0, 0, b, 3);
  EXPECT_EQ(lg->fecha_proceso(), 20260301);
  lg->log(0, "rota");
  EXPECT_EQ(lg->fecha_proceso(), 20260302);
}

TEST_F(LogTest, ZeroVlogDiscardsTheOldDay) {
  usa_reloj_falso(20260301);
  ASSERT_NE(abre(0), nullptr);
  lg->log(0, "del dia uno");
  RelojFalso::fecha() = 20260302;
  lg->log(0, "del dia dos");
  std::string t = cierra_y_lee();
  EXPECT_EQ(t.find("del dia uno"), std::string::npos);
  EXPECT_NE(t.find("del dia dos"), std::string::npos);
  EXPECT_EQ(t.find("*** REBOBINADO - "), std::string::npos);
  struct stat st;
  EXPECT_NE(stat((ruta + ".20260301").c_str(), &st), 0);
}

TEST_F(LogTest, FailedRenameContinuesTheSameFileAndSaysSo) {
  usa_reloj_falso(20260301);
  ASSERT_NE(abre(), nullptr);
  lg->log(0, "antes");
  // The dated name is taken by a non-empty folder: the rename fails.
  std::string ocupado = ruta + ".20260301";
  mkdir(ocupado.c_str(), 0755);
  prueba::escribe_archivo(ocupado + "/x", "x");
  RelojFalso::fecha() = 20260302;
  testing::internal::CaptureStderr();
  lg->log(0, "despues");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("ERROR: ejecutando comando de rebobinado 02/03/2026-12:00:00 [ERRNO="),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("*** REBOBINADO ERROR- ERRNO="), std::string::npos);
  std::string t = cierra_y_lee();
  EXPECT_NE(t.find("antes"), std::string::npos);
  EXPECT_NE(t.find("despues"), std::string::npos);
  EXPECT_NE(t.find("*** REBOBINADO ERROR- ERRNO=21 [Is a directory] CMD=(rename "), std::string::npos);
  EXPECT_NE(t.find("CMD=(rename " + ruta + " " + ocupado + ")***\n\n"), std::string::npos);
}

// ---- the six modes -----------------------------------------------------------------

struct ModoCaso {
  int logbuf;
  int modo;
  bool asincrono;
};
class LogModo : public LogTest, public ::testing::WithParamInterface<ModoCaso> {};

TEST_P(LogModo, EveryModeWritesTheSameLines) {
  const ModoCaso& c = GetParam();
  testing::internal::CaptureStderr();
  ASSERT_NE(abre(10, c.logbuf), nullptr);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("MODO=" + std::to_string(c.modo) + "\n"), std::string::npos) << err;
  EXPECT_EQ(lg->modo(), c.modo);
  EXPECT_EQ(lg->asincrono(), c.asincrono);
  lg->nivel = 10;
  const int kHilos = 3, kLineas = 200;
  std::vector<std::thread> hs;
  for (int h = 0; h < kHilos; ++h)
    hs.emplace_back([this, h] {
      for (int i = 0; i < kLineas; ++i) lg->log(i % 2 ? 10 : 0, "hilo %d linea %d", h, i);
      lg->log(25, "filtrada");
    });
  for (std::thread& t : hs) t.join();
  const unsigned char b[] = {0xDE, 0xAD};
  lg->dump(0, 0, b, 2);
  std::string t = cierra_y_lee();
  std::multiset<std::string> vistos;
  std::string flecha = c.asincrono ? ")=>" : ")==>";
  for (const std::string& l : lineas(t)) {
    if (l.find("hilo ") != std::string::npos) {
      EXPECT_NE(l.find(flecha), std::string::npos) << l;
      vistos.insert(cuerpo(l));
    }
  }
  std::multiset<std::string> esperados;
  for (int h = 0; h < kHilos; ++h)
    for (int i = 0; i < kLineas; ++i)
      esperados.insert("hilo " + std::to_string(h) + " linea " + std::to_string(i));
  EXPECT_EQ(vistos, esperados);
  EXPECT_EQ(t.find("filtrada"), std::string::npos);
  EXPECT_NE(t.find(c.asincrono ? ")th=>DEAD\n" : ")==>DEAD\n"), std::string::npos);
  if (c.asincrono) {
    EXPECT_NE(t.find("bajando thread ...\n"), std::string::npos);
  }
  EXPECT_NE(t.find("*** FIN("), std::string::npos);
}

TEST_P(LogModo, RotationWithAnInjectedClock) {
  const ModoCaso& c = GetParam();
  usa_reloj_falso(20260301);
  ASSERT_NE(abre(2, c.logbuf), nullptr);
  for (int dia = 1; dia <= 4; ++dia) {
    RelojFalso::fecha() = 20260300 + dia;
    lg->log(0, "dia %d", dia);
    // The log thread reads the clock when it writes: let it write first.
    std::string marca = "dia " + std::to_string(dia) + "\n";
    for (int i = 0; i < 500 && lee_archivo(ruta).find(marca) == std::string::npos; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  lg->cierralog();
  struct stat st;
  EXPECT_NE(stat((ruta + ".20260301").c_str(), &st), 0) << "purged beyond VLOG=2";
  EXPECT_NE(lee_archivo(ruta + ".20260302").find("dia 2"), std::string::npos);
  EXPECT_NE(lee_archivo(ruta + ".20260303").find("dia 3"), std::string::npos);
  EXPECT_EQ(lg->historico(),
            (std::deque<std::string>{ruta + ".20260302", ruta + ".20260303"}));
  std::string t = cierra_y_lee();
  EXPECT_NE(t.find("dia 4"), std::string::npos);
  EXPECT_NE(t.find("***    FECHA DE PROCESO 04/03/2026    ***"), std::string::npos);
}

// A process that logs why it ends and then ends at once (_exit) keeps every
// line when it empties the log first, in every mode: nothing may stay in the
// log thread's queue or in the stdio buffer.
TEST_P(LogModo, VaciaKeepsEveryLineBeforeAnImmediateEnd) {
  const ModoCaso& c = GetParam();
  const int kLineas = 300;
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    qorLog* hijo = QOR::crea_log("ZEVKOR", "log", "ZEVTEST_ROOT", 10, c.logbuf);
    if (!hijo) _exit(2);
    hijo->nivel = 10;
    for (int i = 0; i < kLineas; ++i) hijo->log(10, "antes del fin %d", i);
    hijo->log(0, "motivo del fin");
    _exit(hijo->vacia() ? 3 : 4);
  }
  int estado = 0;
  ASSERT_EQ(waitpid(pid, &estado, 0), pid);
  ASSERT_TRUE(WIFEXITED(estado));
  EXPECT_EQ(WEXITSTATUS(estado), 3);
  const std::string t = lee_archivo(ruta);
  for (int i = 0; i < kLineas; ++i)
    ASSERT_NE(t.find("antes del fin " + std::to_string(i) + "\n"), std::string::npos) << i;
  EXPECT_NE(t.find("motivo del fin\n"), std::string::npos);
}

// A burst of level-0 lines (flushed in every mode) reaches the file while the
// log stays open, also when the last line of the burst is one its mode does
// not flush: the log thread may put the flushes of a run of queued lines off,
// but never past the moment its queue is empty.
TEST_P(LogModo, BurstOfFlushedLinesReachesTheFileWhileOpen) {
  const ModoCaso& c = GetParam();
  ASSERT_NE(abre_en_silencio(c.logbuf), nullptr);
  lg->nivel = 10;
  const int kLineas = 2000;
  for (int i = 0; i < kLineas; ++i) lg->log(0, "rafaga %d", i);
  lg->log(10, "sin flush propio");
  const std::string ultima = "rafaga " + std::to_string(kLineas - 1) + "\n";
  std::string t;
  for (int ms = 0; ms < 3000; ms += 10) {
    t = lee_archivo(ruta);
    if (t.find(ultima) != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  for (int i = 0; i < kLineas; ++i)
    ASSERT_NE(t.find("rafaga " + std::to_string(i) + "\n"), std::string::npos) << i;
}

// Lines logged inside Lotes (runs handed to the log thread as one entry in
// the asynchronous modes), from three threads at once, mixed with lines
// outside any Lote, a nested Lote, a dump and lines too long to share the
// Lote's room: every line that passes the level reaches the file once, with
// the mode's arrow, and each thread's lines and dump keep their order.
TEST_P(LogModo, LoteKeepsEveryLineOnceAndInOrder) {
  const ModoCaso& c = GetParam();
  ASSERT_NE(abre_en_silencio(c.logbuf), nullptr);
  lg->nivel = 10;
  const int kHilos = 3, kRondas = 40;
  const std::string largo(5990, 'L');
  std::vector<std::thread> hs;
  for (int h = 0; h < kHilos; ++h)
    hs.emplace_back([this, h, &largo] {
      int n = 0;
      for (int r = 0; r < kRondas; ++r) {
        lg->log(0, "h%d n%d fuera", h, n++);
        qorLog::Lote lote(lg.get());
        for (int i = 0; i < r % 7; ++i) lg->log(i % 2 ? 10 : 0, "h%d n%d dentro", h, n++);
        lg->log(25, "h%d filtrada", h);
        if (r % 5 == 0) {
          qorLog::Lote otro(lg.get());
          lg->log(0, "h%d n%d anidada", h, n++);
        }
        if (r % 10 == 3) {
          // The dump carries how many of the thread's lines precede it.
          const unsigned char b[] = {0xC0, static_cast<unsigned char>(h), static_cast<unsigned char>(n)};
          lg->dump(0, 0, b, 3);
          lg->log(0, "h%d n%d tras dump", h, n++);
        }
        if (r % 8 == 1)
          for (int k = 0; k < 3; ++k) lg->log(0, "h%d n%d %s", h, n++, largo.c_str());
      }
    });
  for (std::thread& t : hs) t.join();
  const std::string t = cierra_y_lee();
  const std::string flecha = c.asincrono ? ")=>" : ")==>";
  std::vector<int> siguiente(kHilos, 0);
  std::vector<int> dumps(kHilos, 0), tras_dump(kHilos, 0);
  for (const std::string& l : lineas(t)) {
    const std::string b = cuerpo(l);
    int h = -1, n = -1;
    if (l.find("th=>C0") != std::string::npos || l.find(")==>C0") != std::string::npos) {
      // A dump's hex row: C0 hh nn, after the nn lines logged before it.
      const size_t p = l.find("C0");
      h = std::stoi(l.substr(p + 2, 2), nullptr, 16);
      n = std::stoi(l.substr(p + 4, 2), nullptr, 16);
      ASSERT_TRUE(h >= 0 && h < kHilos) << l;
      EXPECT_EQ(n, siguiente[static_cast<size_t>(h)]) << l;
      ++dumps[static_cast<size_t>(h)];
      continue;
    }
    if (std::sscanf(b.c_str(), "h%d n%d", &h, &n) != 2) continue;
    ASSERT_TRUE(h >= 0 && h < kHilos) << l;
    EXPECT_NE(l.find(flecha), std::string::npos) << l;
    EXPECT_EQ(n, siguiente[static_cast<size_t>(h)]++) << l;
    // The dump logged just before this line is already in the file.
    if (b.find(" tras dump") != std::string::npos) {
      EXPECT_EQ(dumps[static_cast<size_t>(h)], ++tras_dump[static_cast<size_t>(h)]) << l;
    }
  }
  // Lines per thread: one outside per round, r % 7 inside, one nested every
  // fifth round, one after each dump, three long ones every eighth.
  int total = 0;
  for (int r = 0; r < kRondas; ++r) total += 1 + r % 7 + (r % 5 == 0) + (r % 10 == 3) + 3 * (r % 8 == 1);
  for (int h = 0; h < kHilos; ++h) {
    EXPECT_EQ(siguiente[static_cast<size_t>(h)], total) << h;
    EXPECT_EQ(dumps[static_cast<size_t>(h)], kRondas / 10) << h;
  }
  EXPECT_EQ(t.find("filtrada"), std::string::npos);
  EXPECT_NE(t.find(largo + "\n"), std::string::npos);
}

// A Lote's lines are in the file once vacia() returns, also when vacia() is
// called while the Lote is still open; the lines of a closed Lote reach the
// file while the log stays open (level 0: flushed in every mode).
TEST_P(LogModo, LoteReachesTheFileOnVaciaAndWhenItEnds) {
  const ModoCaso& c = GetParam();
  ASSERT_NE(abre_en_silencio(c.logbuf), nullptr);
  {
    qorLog::Lote lote(lg.get());
    lg->log(0, "antes de vaciar");
    ASSERT_TRUE(lg->vacia());
    EXPECT_NE(lee_archivo(ruta).find("antes de vaciar\n"), std::string::npos);
    lg->log(0, "al cerrar el lote");
  }
  std::string t;
  for (int ms = 0; ms < 3000 && t.find("al cerrar el lote\n") == std::string::npos; ms += 10) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    t = lee_archivo(ruta);
  }
  EXPECT_NE(t.find("al cerrar el lote\n"), std::string::npos);
}

// ---- the whole output, byte for byte ---------------------------------------------

// Every occurrence of `de` in `texto` replaced by `a`.
std::string reemplaza(std::string texto, const std::string& de, const std::string& a) {
  for (size_t p = texto.find(de); p != std::string::npos; p = texto.find(de, p + a.size()))
    texto.replace(p, de.size(), a);
  return texto;
}

std::string tid_texto() { return std::to_string(static_cast<long>(syscall(SYS_gettid))); }

// A fixed run through everything the writer does, with an injected clock and
// threads that log one after the other: the files and the standard error it
// leaves are the same bytes in every mode but for the arrows of the lines
// and dumps, the mode's number and the log thread's farewell line.
struct Salida {
  std::string actual, dia_0228, dia_0301, err;
  std::deque<std::string> historico;
  std::vector<std::string> hilos;  // ids of the main thread and the two helpers
};

Salida corre_secuencia(const std::string& carpeta_log, const std::string& ruta, int logbuf) {
  Salida s;
  mkdir(carpeta_log.c_str(), 0755);
  prueba::escribe_archivo(ruta, "*** INICIO(x) ***\n***    FECHA DE PROCESO 28/02/2026    ***\nvieja\n");
  prueba::escribe_archivo(ruta + ".20260225", "x\n");
  prueba::escribe_archivo(ruta + ".20260226", "x\n");
  RelojFalso::fecha() = 20260301;
  RelojFalso::hora() = 120000;
  qorLog::set_reloj(&RelojFalso::leer);
  static const std::string bd = "Mar  1 2026", bt = "10:11:12";
  static const char parametros[] = "PARAMETROS [ZEVKOR] \n   VERSION=[v] \n ";
  std::vector<unsigned char> d340(340);
  for (size_t i = 0; i < d340.size(); ++i) d340[i] = static_cast<unsigned char>(i * 7 + i / 256);
  const std::vector<unsigned char> iguales(200, 0x41);
  const unsigned char ebcdic[] = {0xF0, 0xF1, 0xC1, 0x81, 0x40, 0x00, 0x25};
  s.hilos.push_back(tid_texto());

  testing::internal::CaptureStderr();
  std::unique_ptr<qorLog> lg(QOR::crea_log("ZEVKOR", "log", "ZEVTEST_ROOT", 2, logbuf));
  if (!lg) {
    s.err = testing::internal::GetCapturedStderr();
    return s;
  }
  lg->set_cabecera(&bd, &bt, parametros);
  lg->nivel = 10;
  // The first line rotates the file of 28/02 and purges the oldest copy.
  lg->log(0, "uno %d %s", 1, "dos");
  lg->log(10, "nivel diez %u|%c|%%|%5.1f|%-3s|", 7u, 'x', 2.25, "ab");
  lg->log(25, "filtrada");
  lg->log(0, "con salto\n");
  lg->log(0, "%s", "");
  lg->log(0, "%s", std::string(6100, 'z').c_str());
  // The log thread reads the clock when it writes (date change, rotation
  // texts): the clock moves only once it has written everything.
  EXPECT_TRUE(lg->vacia());
  RelojFalso::hora() = 93005;
  lg->log(0, "otra hora %d %d", -5, INT_MIN);
  lg->dump(0, 1, ebcdic, sizeof ebcdic);
  lg->dump(0, 0, iguales.data(), iguales.size());
  lg->dump(0, 0, iguales.data(), 0);
  // Whether a long dump is cut follows the level at the call, also when the
  // level changes before the log thread has written the dump.
  lg->nivel = 90;
  lg->dump(90, 0, d340.data(), d340.size());
  lg->nivel = 91;
  lg->dump(90, 0, d340.data(), d340.size());
  lg->nivel = 10;
  std::thread([&] {
    s.hilos.push_back(tid_texto());
    lg->log(0, "hilo A %d", 1);
    lg->dump(0, 0, ebcdic, 3);
    lg->log(10, "hilo A %d", 2);
  }).join();
  std::thread([&] {
    s.hilos.push_back(tid_texto());
    qorLog::Lote lote(lg.get());
    for (int i = 0; i < 10; ++i) {
      lg->log(i % 2 ? 10 : 0, "hilo B en lote %d", i);
      if (i == 4) lg->dump(0, 0, ebcdic + 2, 2);
      if (i == 6) {
        qorLog::Lote anidado(lg.get());
        lg->log(25, "filtrada en lote");
        lg->log(0, "anidada");
      }
    }
  }).join();
  {
    qorLog::Lote lote(lg.get());
    lg->log(0, "lote del principal %s", "a");
    lg->log(10, "lote del principal %s", "b");
  }
  EXPECT_TRUE(lg->vacia());
  // A new day: the next line rotates the file of 01/03 and purges again.
  RelojFalso::fecha() = 20260302;
  RelojFalso::hora() = 1;
  lg->log(10, "dia dos");
  EXPECT_TRUE(lg->vacia());
  lg->nivel = -1;
  lg->log(0, "silencio");
  lg->nivel = 10;
  lg->log(0, "ultima");
  lg->cierralog();
  lg->log(0, "tras cierre");
  lg->dump(0, 0, ebcdic, 2);
  s.err = testing::internal::GetCapturedStderr();
  s.historico = lg->historico();
  lg.reset();
  s.actual = lee_archivo(ruta);
  s.dia_0228 = lee_archivo(ruta + ".20260228");
  s.dia_0301 = lee_archivo(ruta + ".20260301");
  return s;
}

// The expected bytes, with the names of what changes from run to run or from
// mode to mode: @RAIZ@ the instance root, @T0@ @T1@ @T2@ the ids of the main
// thread and of the two helpers, @PID@ and @PID5@ the process id ("%d" and
// "%05d"), @Z5999@ the long line cut at 5999 characters; @L@ and @D@ the
// arrows of lines and dumps, @M@ the mode's number, @BAJANDO@ the log
// thread's farewell line and @HILO_CIERRE@ the closing steps that wait for it.
const char kDia0228[] = R"x(*** INICIO(x) ***
***    FECHA DE PROCESO 28/02/2026    ***
vieja
*** INICIO(@RAIZ@/log/ZEVKOR.log) ***
*** INICIO(@RAIZ@/log/ZEVKOR.log) - 01/03/2026-12:00:00 ***
***    FECHA DE PROCESO 28/02/2026    ***
*** REBOBINADO - 01/03/2026-12:00:00 ***
)x";

const char kDia0301[] = R"x(*** REBOBINADO + 01/03/2026-12:00:00 ***
***    FECHA DE PROCESO 01/03/2026    ***
BUILD-DATE [Mar  1 2026-10:11:12]
PARAMETROS [ZEVKOR] 
   VERSION=[v] 
  
120000.123:(@T0@)@L@uno 1 dos
120000.123:(@T0@)@L@nivel diez 7|x|%|  2.2|ab |
120000.123:(@T0@)@L@con salto
120000.123:(@T0@)@L@
120000.123:(@T0@)@L@@Z5999@
093005.123:(@T0@)@L@otra hora -5 -2147483648
093005.123:(@T0@)@D@F0F1C181400025
093005.123:(@T0@)@D@ 0 1 A a   . .
093005.123:(@T0@)@D@41414141414141414141414141414141414141414141414141414141414141414141414141414141
093005.123:(@T0@)@D@ A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A A
093005.123:(@T0@)@D@                    *** ultima linea se repite 5 veces ***
093005.123:(@T0@)@D@00070E151C232A31383F464D545B626970777E858C939AA1A8AFB6BDC4CBD2D9E0E7EEF5FC030A11
093005.123:(@T0@)@D@ . . . . . # * 1 8 ? F M T [ b i p w ~ . . . . . . . . . . . . . . . . . . . . .
093005.123:(@T0@)@D@181F262D343B424950575E656C737A81888F969DA4ABB2B9C0C7CED5DCE3EAF1F8FF060D141B2229
093005.123:(@T0@)@D@ . . & - 4 ; B I P W ^ e l s z . . . . . . . . . . . . . . . . . . . . . . . " )
093005.123:(@T0@)@D@             ***     Truncados (180)     ***
093005.123:(@T0@)@D@1D242B323940474E555C636A71787F868D949BA2A9B0B7BEC5CCD3DAE1E8EFF6FD040B121920272E
093005.123:(@T0@)@D@ . $ + 2 9 @ G N U \ c j q x . . . . . . . . . . . . . . . . . . . . . . .   ' .
093005.123:(@T0@)@D@353C434A51585F666D747B828990979EA5ACB3BAC1C8CFD6DDE4EBF2F900070E151C232A31383F46
093005.123:(@T0@)@D@ 5 < C J Q X _ f m t { . . . . . . . . . . . . . . . . . . . . . . . # * 1 8 ? F
093005.123:(@T0@)@D@00070E151C232A31383F464D545B626970777E858C939AA1A8AFB6BDC4CBD2D9E0E7EEF5FC030A11
093005.123:(@T0@)@D@ . . . . . # * 1 8 ? F M T [ b i p w ~ . . . . . . . . . . . . . . . . . . . . .
093005.123:(@T0@)@D@181F262D343B424950575E656C737A81888F969DA4ABB2B9C0C7CED5DCE3EAF1F8FF060D141B2229
093005.123:(@T0@)@D@ . . & - 4 ; B I P W ^ e l s z . . . . . . . . . . . . . . . . . . . . . . . " )
093005.123:(@T0@)@D@30373E454C535A61686F767D848B9299A0A7AEB5BCC3CAD1D8DFE6EDF4FB020910171E252C333A41
093005.123:(@T0@)@D@ 0 7 > E L S Z a h o v } . . . . . . . . . . . . . . . . . . . . . . . % , 3 : A
093005.123:(@T0@)@D@484F565D646B727980878E959CA3AAB1B8BFC6CDD4DBE2E9F0F7FE050C131A21282F363D444B5259
093005.123:(@T0@)@D@ H O V ] d k r y . . . . . . . . . . . . . . . . . . . . . . . ! ( / 6 = D K R Y
093005.123:(@T0@)@D@60676E757C838A91989FA6ADB4BBC2C9D0D7DEE5ECF3FA01080F161D242B323940474E555C636A71
093005.123:(@T0@)@D@ ` g n u | . . . . . . . . . . . . . . . . . . . . . . . $ + 2 9 @ G N U \ c j q
093005.123:(@T0@)@D@787F868D949BA2A9B0B7BEC5CCD3DAE1E8EFF6FD040B121920272E353C434A51585F666D747B8289
093005.123:(@T0@)@D@ x . . . . . . . . . . . . . . . . . . . . . . .   ' . 5 < C J Q X _ f m t { . .
093005.123:(@T0@)@D@90979EA5ACB3BAC1C8CFD6DDE4EBF2F901080F161D242B323940474E555C636A71787F868D949BA2
093005.123:(@T0@)@D@ . . . . . . . . . . . . . . . . . . . . . $ + 2 9 @ G N U \ c j q x . . . . . .
093005.123:(@T0@)@D@A9B0B7BEC5CCD3DAE1E8EFF6FD040B121920272E353C434A51585F666D747B828990979EA5ACB3BA
093005.123:(@T0@)@D@ . . . . . . . . . . . . . . . . .   ' . 5 < C J Q X _ f m t { . . . . . . . . .
093005.123:(@T0@)@D@C1C8CFD6DDE4EBF2F900070E151C232A31383F46
093005.123:(@T0@)@D@ . . . . . . . . . . . . . . # * 1 8 ? F
093005.123:(@T1@)@L@hilo A 1
093005.123:(@T1@)@D@F0F1C1
093005.123:(@T1@)@D@ . . .
093005.123:(@T1@)@L@hilo A 2
093005.123:(@T2@)@L@hilo B en lote 0
093005.123:(@T2@)@L@hilo B en lote 1
093005.123:(@T2@)@L@hilo B en lote 2
093005.123:(@T2@)@L@hilo B en lote 3
093005.123:(@T2@)@L@hilo B en lote 4
093005.123:(@T2@)@D@C181
093005.123:(@T2@)@D@ . .
093005.123:(@T2@)@L@hilo B en lote 5
093005.123:(@T2@)@L@hilo B en lote 6
093005.123:(@T2@)@L@anidada
093005.123:(@T2@)@L@hilo B en lote 7
093005.123:(@T2@)@L@hilo B en lote 8
093005.123:(@T2@)@L@hilo B en lote 9
093005.123:(@T0@)@L@lote del principal a
093005.123:(@T0@)@L@lote del principal b
*** REBOBINADO - 02/03/2026-00:00:01 ***
)x";

const char kActual[] = R"x(*** REBOBINADO + 02/03/2026-00:00:01 ***
***    FECHA DE PROCESO 02/03/2026    ***
BUILD-DATE [Mar  1 2026-10:11:12]
PARAMETROS [ZEVKOR] 
   VERSION=[v] 
  
000001.123:(@T0@)@L@dia dos
000001.123:(@T0@)@L@ultima
@BAJANDO@*** FIN(@RAIZ@/log/ZEVKOR.log) - 02/03/2026-00:00:01 ***
)x";

const char kError[] = R"x(MODO=@M@
A abrir @RAIZ@/log/ZEVKOR.log, @RAIZ@/
qorLog::max_unumlog()=>@RAIZ@/log/ZEVKOR.log.20260225 PID=@PID@
qorLog::max_unumlog()=>@RAIZ@/log/ZEVKOR.log.20260226 PID=@PID@
(@PID@)qorLog::abrelog => FIN
PID @PID5@ => *** REBOBINADO - 01/03/2026-12:00:00 ***
PID @PID5@ => *** REBOBINADO - 02/03/2026-00:00:01 ***
cierralog 0
cierralog 1
@HILO_CIERRE@cierralog 8
cierralog 9
cierralog 10
cierralog 11
cierralog 12
cierralog 13
cierralog 14
cierralog 15
cierralog 16
cierralog 17
000001.123:(@T0@)==>tras cierre
000001.123:(@T0@)==>F0F1
000001.123:(@T0@)==> . .
)x";

TEST_P(LogModo, FixedSequenceWritesExactlyTheExpectedBytes) {
  const ModoCaso& c = GetParam();
  const Salida s = corre_secuencia(carpeta_log, ruta, c.logbuf);
  ASSERT_EQ(s.hilos.size(), 3u);
  char pid5[16];
  snprintf(pid5, sizeof pid5, "%05d", static_cast<int>(getpid()));
  const std::vector<std::pair<std::string, std::string>> valores = {
      {"@RAIZ@", dir.ruta()},
      {"@T0@", s.hilos[0]},
      {"@T1@", s.hilos[1]},
      {"@T2@", s.hilos[2]},
      {"@PID@", std::to_string(getpid())},
      {"@PID5@", pid5},
      {"@Z5999@", std::string(5999, 'z')},
      {"@L@", c.asincrono ? "=>" : "==>"},
      {"@D@", c.asincrono ? "th=>" : "==>"},
      {"@M@", std::to_string(c.modo)},
      {"@BAJANDO@", c.asincrono ? "bajando thread ...\n" : ""},
      {"@HILO_CIERRE@",
       c.asincrono ? "cierralog 2\ncierralog 3\ncierralog 4\ncierralog 5\ncierralog 6\ncierralog 7\n" : ""},
  };
  auto esperado = [&valores](std::string t) {
    for (const auto& v : valores) t = reemplaza(t, v.first, v.second);
    return t;
  };
  EXPECT_EQ(s.dia_0228, esperado(kDia0228));
  EXPECT_EQ(s.dia_0301, esperado(kDia0301));
  EXPECT_EQ(s.actual, esperado(kActual));
  EXPECT_EQ(s.err, esperado(kError));
  EXPECT_EQ(s.historico, (std::deque<std::string>{ruta + ".20260228", ruta + ".20260301"}));
  struct stat st;
  for (const char* purgada : {".20260225", ".20260226"})
    EXPECT_NE(stat((ruta + purgada).c_str(), &st), 0) << purgada;
}

INSTANTIATE_TEST_SUITE_P(Logbuf, LogModo,
                         ::testing::Values(ModoCaso{0, 2, false}, ModoCaso{1, 1, false},
                                           ModoCaso{2, 2, false}, ModoCaso{3, 3, false},
                                           ModoCaso{4, 4, true}, ModoCaso{5, 2, true},
                                           ModoCaso{6, 3, true}, ModoCaso{7, 2, false}),
                         [](const auto& i) { return "logbuf" + std::to_string(i.param.logbuf); });

}  // namespace
