// Process start-up, driven through the real agent program copied into a
// temporary instance folder: the root from argv[0], ZEVROOTDIR, the version
// line, the log-name rules, DEBUG and VLOG, and the failure paths.
//
// Started without -d the agent runs its start-up, then finds no service host
// and ends with 0, which keeps these runs short.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <filesystem>
#include <map>
#include <cstring>
#include <signal.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "comun/hijo.h"
#include "log_fixture.h"


namespace {

namespace fs = std::filesystem;
using prueba::lee_archivo;

// The three outcomes in estado cannot collide: 0 to 255 for a normal exit, a negative signal
// number for a crash (SIGSEGV reads as -11), and -1000 for a timeout. A test that expects 0 or 255
// therefore also fails on a crash.
struct Resultado {
  int estado = -1000;  // exit status, or -1000 when it did not end
  std::string err;     // standard error
};

// The program is copied into a private inst/bin, so the root it works out from its own path falls
// inside the temporary folder. The log folder is left uncreated on purpose: tests that check for
// its absence depend on that.
class Instancia {
 public:
  Instancia() {
    raiz = tmp.ruta() + "/inst";
    fs::create_directories(raiz + "/bin");
    fs::copy_file(TRAMEX_BIN, raiz + "/bin/Tramex");
    // Replaces the copy's mode with 0700, so it can be executed whatever mode the source file had.
    fs::permissions(raiz + "/bin/Tramex", fs::perms::owner_all);
    config("[ZEVKOR]\nDEBUG=10\n");
  }
  void config(const std::string& texto) { prueba::escribe_archivo(raiz + "/bin/ZEVKOR.cfg", texto); }

  // Runs the program with `args` (args[0] is argv[0] as given) from the
  // folder `cwd`, with the environment changed by `env` ("" removes).
  Resultado ejecuta(const std::string& programa, const std::vector<std::string>& args,
                    const std::string& cwd, std::map<std::string, std::string> env = {}) {
    // emplace keeps an entry that is already there, so a test's own PROCESS_ID of "7" wins over
    // the "" given here. Removing PROCESS_ID and ZEVROOTDIR by default stops values from the
    // developer's shell from changing the log name or the root.
    env.emplace("ZEVSCM_DIR", tmp.ruta() + "/scm");
    env.emplace("PROCESS_ID", "");
    env.emplace("ZEVROOTDIR", "");
    prueba::OpcionesHijo op;
    op.carpeta = cwd;
    op.entorno = env;
    op.error = tmp.ruta() + "/stderr.txt";
    Resultado r;
    {
      // The inner block ends the child's lifetime before its standard error is read, so the text
      // is complete even after a timeout.
      prueba::Hijo hijo(programa, args, op);
      if (hijo.espera(30000)) {
        const int st = hijo.estado();
        r.estado = WIFEXITED(st) ? WEXITSTATUS(st) : -WTERMSIG(st);
      }
    }  // a program still running after 30 s is killed here
    r.err = lee_archivo(op.error);
    return r;
  }
  // Runs with an absolute argv[0] from the parent of the root, not from the root itself. Extra
  // arguments follow the service name: {"-n", "3"} gives Tramex ZEVKOR -n 3.
  Resultado ejecuta_simple(std::map<std::string, std::string> env = {},
                           std::vector<std::string> extra = {}) {
    std::vector<std::string> args = {raiz + "/bin/Tramex", "ZEVKOR"};
    args.insert(args.end(), extra.begin(), extra.end());
    return ejecuta(raiz + "/bin/Tramex", args, tmp.ruta(), env);
  }
  // A missing file reads as "", so a check that some text is absent would also pass with no log at
  // all. Pair it with a text that must be present, or test the file with fs::exists.
  std::string log(const std::string& nombre = "ZEVKOR.log") {
    return lee_archivo(raiz + "/log/" + nombre);
  }

  // Owns everything a run leaves behind: inst, scm and stderr.txt go when it is destroyed.
  prueba::CarpetaTemporal tmp;
  std::string raiz;
};

bool contiene(const std::string& t, const std::string& s) { return t.find(s) != std::string::npos; }

TEST(Arranque, FullPathGivesRootVersionLineAndLog) {
  Instancia in;
  Resultado r = in.ejecuta_simple({{"COMPUTERNAME", "EQUIPO7"}});
  ASSERT_EQ(r.estado, 0) << r.err;
  std::string prog = in.raiz + "/bin/Tramex";
  // Zero-based index of the last slash: with the root /tmp/zevtest.abc123/inst the program path
  // has it at 28, and both traces must show that number.
  int pos = static_cast<int>(prog.rfind('/'));
  EXPECT_TRUE(contiene(r.err, "Argv[0]=" + prog + "\n")) << r.err;
  EXPECT_TRUE(contiene(r.err, "Antes de ultimo=" + std::to_string(pos) + "\n"));
  EXPECT_TRUE(contiene(r.err, "Antes de auxiliar=" + std::to_string(pos) + "\n"));
  // One string holding both lines also demands that nothing is printed between them.
  EXPECT_TRUE(contiene(r.err, "Antes del GetFileVersion\nDespues del GetFileVersion\n"));
  EXPECT_TRUE(contiene(r.err, "PutEnv=(ZEVROOTDIR=" + in.raiz + ")\n"));
  EXPECT_TRUE(contiene(r.err, "parametro 0 => (Tramex)\nparametro 1 => (ZEVKOR)\n"));
  EXPECT_TRUE(contiene(r.err, "Nuevo directorio=>" + in.raiz + "\n"));
  EXPECT_TRUE(contiene(r.err, "Process::inicializa=>ZEVKOR.cfg," + in.raiz + "/bin\n"));
  EXPECT_TRUE(contiene(r.err, "Iniciando...\n"));
  EXPECT_TRUE(contiene(r.err, "setDebug=10\n"));
  EXPECT_TRUE(contiene(r.err, "FIN INICIALIZA\n"));

  // "<folder>/Tramex;<Mmm dd yyyy>,<hh:mm:ss>;<a.b.c.d>;<computer>"
  size_t ini = r.err.find("VerInfo=(");
  // The substring below starts from this position, so a missing marker must stop the test here.
  ASSERT_NE(ini, std::string::npos) << r.err;
  ini += strlen("VerInfo=(");
  std::string vi = r.err.substr(ini, r.err.find(")\n", ini) - ini);
  std::vector<std::string> partes = divide(vi, ";");
  ASSERT_EQ(partes.size(), 4u) << vi;
  EXPECT_EQ(partes[0], in.raiz + "/bin/Tramex");
  std::vector<std::string> stamp = divide(partes[1], ",");
  ASSERT_EQ(stamp.size(), 2u);
  const std::string& fecha = stamp[0];
  ASSERT_EQ(fecha.size(), 11u) << fecha;
  EXPECT_NE(std::string("JanFebMarAprMayJunJulAugSepOctNovDec").find(fecha.substr(0, 3)),
            std::string::npos);
  EXPECT_EQ(fecha[3], ' ');
  // The tens place of the day is a blank for days 1 to 9: "Mar  1 2026" has ' ' here, "Dec 13
  // 2026" has '1'.
  EXPECT_TRUE(fecha[4] == ' ' || (fecha[4] >= '1' && fecha[4] <= '3')) << fecha;
  EXPECT_EQ(fecha[6], ' ');
  ASSERT_EQ(stamp[1].size(), 8u);
  EXPECT_EQ(stamp[1][2], ':');
  EXPECT_EQ(stamp[1][5], ':');
  EXPECT_EQ(divide(partes[2], ".").size(), 4u);
  EXPECT_NE(partes[2], "0.0.0.0") << "version read from the program file";
  EXPECT_EQ(partes[3], "EQUIPO7");

  std::string lg = in.log();
  EXPECT_TRUE(contiene(lg, ")==>setDebug=99\n"));
  EXPECT_TRUE(contiene(lg, ")==>Iniciando...\n"));
  EXPECT_TRUE(contiene(lg, ")==>BUILD-DATE [" + fecha + "-" + stamp[1] + "]\n"));
  EXPECT_TRUE(contiene(lg, ")==>setDebug=10\n"));
  // st_wrk closes the log at exit.
  std::vector<std::string> ls = prueba::lineas(lg);
  // Guards the index size - 2 used on the next line.
  ASSERT_GE(ls.size(), 2u);
  EXPECT_NE(ls[ls.size() - 2].find(")==>CERRANDO LOG"), std::string::npos) << lg;
  // rfind with position 0 compares just the start of the line, because the closing date and time
  // vary from run to run.
  EXPECT_EQ(ls.back().rfind("*** FIN(" + in.raiz + "/log/ZEVKOR.log) - ", 0), 0u) << lg;
}

TEST(Arranque, ComputerNameFallsBackToTheHostName) {
  Instancia in;
  Resultado r = in.ejecuta_simple({{"COMPUTERNAME", ""}});
  char h[256] = {};
  // The buffer is zeroed and its last byte is kept out of the call, so the name stays terminated
  // even if it is cut.
  gethostname(h, sizeof h - 1);
  EXPECT_TRUE(contiene(r.err, std::string(";") + h + ")\n")) << r.err;
}

TEST(Arranque, RelativeAndBareProgramPathsFindTheSameRoot) {
  Instancia in;
  // The file to execute and argv[0] are passed separately. The relative argv[0] resolves because
  // the working folder is the parent of inst.
  Resultado r = in.ejecuta(in.raiz + "/bin/Tramex", {"inst/bin/Tramex", "ZEVKOR"}, in.tmp.ruta());
  EXPECT_EQ(r.estado, 0) << r.err;
  EXPECT_TRUE(contiene(r.err, "PutEnv=(ZEVROOTDIR=" + in.raiz + ")\n")) << r.err;
  // Without this the log check at the end could be satisfied by the file of the first run.
  fs::remove_all(in.raiz + "/log");

  // Found through the search path: no separator in argv[0].
  r = in.ejecuta(in.raiz + "/bin/Tramex", {"Tramex", "ZEVKOR"}, "/",
                 {{"PATH", in.raiz + "/bin"}});
  EXPECT_EQ(r.estado, 0) << r.err;
  // -1 means that no slash was found, and the trace that follows a found slash must then be
  // missing. The root can come from PATH alone here, since the working folder is "/".
  EXPECT_TRUE(contiene(r.err, "Antes de ultimo=-1\n"));
  EXPECT_FALSE(contiene(r.err, "Antes de auxiliar="));
  EXPECT_TRUE(contiene(r.err, "PutEnv=(ZEVROOTDIR=" + in.raiz + ")\n")) << r.err;
  EXPECT_TRUE(fs::exists(in.raiz + "/log/ZEVKOR.log"));
}

struct NombreCaso {
  const char* process_id;  // "" unset
  const char* n;           // "" no -n
  const char* archivo;
};
class NombreLog : public ::testing::TestWithParam<NombreCaso> {};
TEST_P(NombreLog, LogNameRules) {
  const NombreCaso& c = GetParam();
  Instancia in;
  std::vector<std::string> extra;
  if (*c.n) extra = {"-n", c.n};
  Resultado r = in.ejecuta_simple({{"PROCESS_ID", c.process_id}}, extra);
  EXPECT_EQ(r.estado, 0) << r.err;
  std::vector<std::string> hay;
  for (const auto& e : fs::directory_iterator(in.raiz + "/log")) hay.push_back(e.path().filename());
  // Comparing the whole listing also proves that no second log was created under another name.
  EXPECT_EQ(hay, std::vector<std::string>{c.archivo});
}
// The third case shows that PROCESS_ID wins over -n. In the last one only the part after the final
// slash names the file, which stays inside the log folder.
INSTANTIATE_TEST_SUITE_P(Casos, NombreLog,
                         ::testing::Values(NombreCaso{"7", "", "ZEVKOR.7.log"},
                                           NombreCaso{"", "3", "ZEVKOR.3.log"},
                                           NombreCaso{"7", "3", "ZEVKOR.7.log"},
                                           NombreCaso{"", "", "ZEVKOR.log"},
                                           NombreCaso{"../../fuera", "", "fuera.log"}),
                         [](const auto& i) { return "caso" + std::to_string(i.index); });

TEST(Arranque, MissingDebugLeavesOnlyLevelZeroLines) {
  Instancia in;
  // The section exists but has no DEBUG key, so the level falls to 0 rather than the load failing.
  in.config("[ZEVKOR]\nTEST=1\n");
  Resultado r = in.ejecuta_simple();
  EXPECT_EQ(r.estado, 0) << r.err;
  EXPECT_TRUE(contiene(r.err, "setDebug=0\n"));
  std::string lg = in.log();
  EXPECT_TRUE(contiene(lg, ")==>setDebug=99\n"));  // written while the level was 99
  EXPECT_FALSE(contiene(lg, ")==>setDebug=0\n"));  // level 1 under DEBUG 0
  EXPECT_FALSE(contiene(lg, "Servicio detenido"));
  EXPECT_TRUE(contiene(lg, ")==>No es posible iniciar el servicio\n"));
}

// Twelve copies against a limit of ten: the two oldest, 01 and 02, must go and 03 is the first one
// kept.
TEST(Arranque, MissingVlogKeepsTenDatedCopies) {
  Instancia in;
  fs::create_directories(in.raiz + "/log");
  for (int d = 1; d <= 12; ++d) {
    char n[64];
    snprintf(n, sizeof n, "/log/ZEVKOR.log.202601%02d", d);
    prueba::escribe_archivo(in.raiz + n, "x\n");
  }
  Resultado r = in.ejecuta_simple();
  EXPECT_EQ(r.estado, 0) << r.err;
  int fechados = 0;
  // The final dot in the prefix leaves the current ZEVKOR.log out of the count.
  for (const auto& e : fs::directory_iterator(in.raiz + "/log"))
    if (e.path().filename().string().rfind("ZEVKOR.log.", 0) == 0) ++fechados;
  EXPECT_EQ(fechados, 10);
  EXPECT_FALSE(fs::exists(in.raiz + "/log/ZEVKOR.log.20260101"));
  EXPECT_FALSE(fs::exists(in.raiz + "/log/ZEVKOR.log.20260102"));
  EXPECT_TRUE(fs::exists(in.raiz + "/log/ZEVKOR.log.20260103"));
}

TEST(Arranque, MissingConfigurationFailsWithoutALog) {
  Instancia in;
  fs::remove(in.raiz + "/bin/ZEVKOR.cfg");
  Resultado r = in.ejecuta_simple();
  EXPECT_EQ(r.estado, 255) << r.err;
  EXPECT_TRUE(contiene(r.err, "Cargando Configuracion")) << r.err;
  EXPECT_FALSE(fs::exists(in.raiz + "/log"));
}

TEST(Arranque, GarbageConfigurationFailsCleanly) {
  Instancia in;
  // The constructor has already written this file, so the copy needs overwrite_existing to
  // succeed.
  fs::copy_file(TRAMEX_BIN, in.raiz + "/bin/ZEVKOR.cfg", fs::copy_options::overwrite_existing);
  Resultado r = in.ejecuta_simple();
  EXPECT_EQ(r.estado, 255) << r.err;
  EXPECT_TRUE(contiene(r.err, "Cargando Configuracion")) << r.err;
}

TEST(Arranque, LogThatCannotBeOpenedFailsTheStart) {
  Instancia in;
  // A regular file occupies the name of the log folder, so no log can be opened below it.
  prueba::escribe_archivo(in.raiz + "/log", "un archivo donde va la carpeta");
  Resultado r = in.ejecuta_simple();
  EXPECT_EQ(r.estado, 255) << r.err;
  EXPECT_TRUE(contiene(r.err, "PROBLEMAS EN LA APERTURA DEL LOG ZEVKOR/log.ZEVROOTDIR\n")) << r.err;
  EXPECT_TRUE(contiene(r.err, "Cargando Configuracion"));
}

TEST(Arranque, InstallationOpensNoLog) {
  Instancia in;
  Resultado r = in.ejecuta_simple({}, {"-i", "3"});
  // The exit status itself is left open; the run just has to end before the timeout.
  EXPECT_NE(r.estado, -1000) << r.err;
  EXPECT_TRUE(contiene(r.err, "Process::inicializa=>ZEVKOR.cfg," + in.raiz + "/bin\n")) << r.err;
  EXPECT_TRUE(contiene(r.err, "  inicializo...Tramex\n")) << r.err;
  EXPECT_FALSE(contiene(r.err, "FIN INICIALIZA"));
  EXPECT_FALSE(fs::exists(in.raiz + "/log"));
}

}  // namespace
