// The zevsc tool as the windows run it: verbs, failures, the CSV listing.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <sstream>

#include "platform/service/embebido/registro_servicios.h"
#include "scm/ayuda_scm.h"

using scm_prueba::ejecuta;
using scm_prueba::Resultado;

namespace {

const std::string kZevsc = ZEVSC_BIN;
const std::string kPrograma = SERVICIO_PRUEBA_BIN;

// A trailing separator adds no empty piece, but an empty piece in the middle is kept: "a;;0" gives
// "a", "" and "0", while "x\ny\n" split at the newline gives two rows. The row counts and the
// empty version column below depend on both.
std::vector<std::string> separa(const std::string& s, char sep) {
  std::vector<std::string> r;
  std::stringstream in(s);
  std::string x;
  while (std::getline(in, x, sep)) r.push_back(x);
  return r;
}

// Works on the same registry folder by two routes: zevsc() runs the tool on it, and reg reads it
// directly, so a test can compare what the tool prints with what is stored.
class Zevsc : public ::testing::Test {
 protected:
  // Runs before the members are destroyed, so the registry folder still exists for the stop. Only
  // the names listed here are cleaned up: a test that starts a service under another name must add
  // it, or its processes can outlive the test.
  void TearDown() override {
    for (const char* n : {"ZEVKOR1", "ZEVKOR2", "Otro"}) {
      ZEV::RegistroServicio r;
      if (reg.leer(n, r) == 0 && r.host_activo()) {
        // An orderly stop is tried first; the two kills are only for when the tool reports
        // failure.
        if (zevsc({"stop", n}).estado != 0) {
          // The guard matters because kill() with pid 0 signals the caller's whole process group,
          // which would take down the test run itself.
          if (r.pid > 0) ::kill(r.pid, SIGKILL);
          ::kill(r.host_pid, SIGKILL);
        }
      }
    }
  }
  // Takes the arguments by value so that the program path can be put in front without touching the
  // caller's list.
  Resultado zevsc(std::vector<std::string> args) {
    args.insert(args.begin(), kZevsc);
    return ejecuta(args);
  }
  std::string cmd() const { return "\"" + kPrograma + "\" --falla -1"; }

  scm_prueba::CarpetaTemporal dir;  // also ZEVSCM_DIR for zevsc
  // Must stay declared after dir: members are initialised in declaration order and this one needs
  // the folder's path.
  ZEV::RegistroServicios reg{dir.ruta()};
};

TEST_F(Zevsc, VerbosDeConfiguracion) {
  Resultado r = zevsc({"create", "ZEVKOR1", "binPath=", cmd(), "start=", "auto"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_EQ(r.salida, "[SC] CreateService SUCCESS\n");

  // Both the "key= value" and the "key=value" forms.
  const std::string alias = "Alias $(touch " + dir.ruta() + "/pwned) `id` & x";
  // The alias carries shell syntax on purpose. If the text ever went through a shell, the touch
  // would create the file "pwned", whose absence is checked after qc; the text must also come back
  // from qc unchanged.
  r = zevsc({"config", "ZEVKOR1", "DisplayName=", alias});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_EQ(r.salida, "[SC] ChangeServiceConfig SUCCESS\n");
  // The added " desc" makes the description differ from the display name, so swapping the two
  // fields would fail the qc checks.
  r = zevsc({"description", "ZEVKOR1", alias + " desc"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_EQ(r.salida, "[SC] ChangeServiceConfig2 SUCCESS\n");
  r = zevsc({"failure", "ZEVKOR1", "reset=", "86400", "actions=",
             "restart/1000/restart/1000/restart/1000"});
  ASSERT_EQ(r.estado, 0) << r.error;

  r = zevsc({"qc", "ZEVKOR1"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_NE(r.salida.find("DISPLAY_NAME       : " + alias + "\n"), std::string::npos) << r.salida;
  EXPECT_NE(r.salida.find("DESCRIPTION        : " + alias + " desc\n"), std::string::npos);
  // The word "auto" given to create is reported by qc as the number 2.
  EXPECT_NE(r.salida.find("START_TYPE         : 2"), std::string::npos);
  // The quotes around the program path survive here, unlike in the CSV listing, which drops them.
  EXPECT_NE(r.salida.find("BINARY_PATH_NAME   : " + cmd() + "\n"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(dir.ruta() + "/pwned"));

  // The window's argument built as DisplayName="TEXT" in one piece.
  r = zevsc({"config", "ZEVKOR1", "DisplayName=\"Pegado y citado\""});
  ASSERT_EQ(r.estado, 0) << r.error;
  // The quotes are part of the argument itself. The tool is expected to strip the enclosing pair,
  // so qc shows the bare text.
  r = zevsc({"description", "ZEVKOR1", "\"Citada\""});
  ASSERT_EQ(r.estado, 0) << r.error;
  r = zevsc({"qc", "ZEVKOR1"});
  EXPECT_NE(r.salida.find("DISPLAY_NAME       : Pegado y citado\n"), std::string::npos) << r.salida;
  EXPECT_NE(r.salida.find("DESCRIPTION        : Citada\n"), std::string::npos) << r.salida;

  r = zevsc({"delete", "ZEVKOR1"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_EQ(r.salida, "[SC] DeleteService SUCCESS\n");
}

struct CasoFallo {
  std::vector<std::string> args;
  std::string esperado;  // beginning of the standard error text
};

// Joins the registry fixture to the parameter, so every case starts from its own folder and gets
// the same TearDown.
class ZevscFallos : public Zevsc, public ::testing::WithParamInterface<CasoFallo> {};

TEST_P(ZevscFallos, FallaConMensajeYEstadoDistintoDeCero) {
  // Gives the cases something to collide with or act on. It is never started, which is what makes
  // the "stop" case fail with 1062.
  ASSERT_EQ(zevsc({"create", "ZEVKOR1", "binPath=", "/bin/true"}).estado, 0);
  Resultado r = zevsc(GetParam().args);
  EXPECT_NE(r.estado, 0);
  // Only the beginning is compared, so the rest of the message may vary. An error text shorter
  // than expected still fails, since compare() clips it to what there is.
  EXPECT_EQ(r.error.compare(0, GetParam().esperado.size(), GetParam().esperado), 0) << r.error;
  // and the existing service is untouched
  EXPECT_NE(zevsc({"qc", "ZEVKOR1"}).salida.find("BINARY_PATH_NAME   : /bin/true\n"), std::string::npos);
}

// Creating "zevkor1" must clash with ZEVKOR1, so names are compared without regard to case. Names
// holding a slash give 22, as do start types the tool does not take. Cases expecting "Uso:" are
// rejected with the usage text: "restart/100/restart", for instance, leaves the second action
// without its delay. The last case runs the tool with no arguments at all.
INSTANTIATE_TEST_SUITE_P(
    Casos, ZevscFallos,
    ::testing::Values(
        CasoFallo{{"delete", "NoExiste"}, "[SC] DeleteService FAILED 1060:\n\nThe specified service"},
        CasoFallo{{"create", "zevkor1", "binPath=", "/bin/false"}, "[SC] CreateService FAILED 1073:"},
        CasoFallo{{"create", "../x", "binPath=", "/bin/true"}, "[SC] CreateService FAILED 22:"},
        CasoFallo{{"create", "a/b", "binPath=", "/bin/true"}, "[SC] CreateService FAILED 22:"},
        CasoFallo{{"create", "Otro", "binPath=", "/bin/true", "start=", "boot"}, "[SC] CreateService FAILED 22:"},
        CasoFallo{{"config", "ZEVKOR1", "start=", "5"}, "[SC] ChangeServiceConfig FAILED 22:"},
        CasoFallo{{"stop", "ZEVKOR1"}, "[SC] ControlService FAILED 1062:"},
        CasoFallo{{"start", "NoExiste"}, "[SC] StartService FAILED 1060:"},
        CasoFallo{{"failure", "ZEVKOR1", "reset=", "10", "actions=", "reboot/100"}, "Uso:"},
        CasoFallo{{"failure", "ZEVKOR1", "reset=", "10", "actions=", "restart/100/restart"}, "Uso:"},
        CasoFallo{{"failure", "ZEVKOR1", "actions=", "restart/100"}, "Uso:"},
        CasoFallo{{"failure", "ZEVKOR1", "reset=", "-3"}, "Uso:"},
        CasoFallo{{"create", "Otro"}, "Uso:"},
        CasoFallo{{"bogus", "ZEVKOR1"}, "Uso:"},
        CasoFallo{{}, "Uso:"}));

TEST_F(Zevsc, ListadoCsvConVersionYProceso) {
  // With nothing registered the listing still succeeds and prints its header row.
  Resultado r = zevsc({"list", "%KOR%"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_EQ(r.salida, "Nombre;Alias;Path;Version;Proceso\n");

  // The display name contains the column separator and quotes to test how the listing keeps its
  // columns intact.
  ASSERT_EQ(zevsc({"create", "ZEVKOR1", "binPath=", cmd(), "DisplayName=", "Uno; con \"comillas\""}).estado, 0);
  ASSERT_EQ(zevsc({"create", "ZEVKOR2", "binPath=", "/nonexistent/prog -x"}).estado, 0);
  // Does not match %KOR%, so the filtered listing must stay at three rows: the header and the two
  // ZEVKOR services.
  ASSERT_EQ(zevsc({"create", "Otro", "binPath=", cmd()}).estado, 0);
  r = zevsc({"start", "ZEVKOR1"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_NE(r.salida.find("4  RUNNING"), std::string::npos) << r.salida;

  ZEV::RegistroServicio reg1;
  // The pid is read from the registry, not from the tool's output, to give the Proceso column an
  // independent value to match.
  ASSERT_EQ(reg.leer("ZEVKOR1", reg1), 0);
  ASSERT_GT(reg1.pid, 0);

  r = zevsc({"list", "%KOR%"});
  ASSERT_EQ(r.estado, 0) << r.error;
  std::vector<std::string> filas = separa(r.salida, '\n');
  ASSERT_EQ(filas.size(), 3u) << r.salida;
  EXPECT_EQ(filas[0], "Nombre;Alias;Path;Version;Proceso");
  // The semicolon in the alias has become a comma and the quotes are gone, so the row still splits
  // into five columns. VERSION_PRUEBA is a string literal that the compiler joins to its
  // neighbours.
  EXPECT_EQ(filas[1], "ZEVKOR1;Uno, con comillas;" + kPrograma + " --falla -1;" VERSION_PRUEBA ";" +
                          std::to_string(reg1.pid));
  EXPECT_EQ(filas[2], "ZEVKOR2;ZEVKOR2;/nonexistent/prog -x;;0");  // no file: no version

  r = zevsc({"stop", "ZEVKOR1"});
  ASSERT_EQ(r.estado, 0) << r.error;
  EXPECT_NE(r.salida.find("1  STOPPED"), std::string::npos) << r.salida;
  filas = separa(zevsc({"list", "%KOR%"}).salida, '\n');
  ASSERT_EQ(filas.size(), 3u);
  // Once the service is stopped, the last column goes back to 0 instead of keeping the old pid.
  EXPECT_EQ(separa(filas[1], ';').back(), "0");
}

}  // namespace

namespace {

// The listing gives the program file's version for a bare command line and
// for a quoted program path followed by arguments alike.
TEST_F(Zevsc, ListadoConVersionParaRutaSolaYCitadaConArgumentos) {
  ASSERT_EQ(zevsc({"create", "ZEVKOR1", "binPath=", kPrograma}).estado, 0);
  ASSERT_EQ(zevsc({"create", "ZEVKOR2", "binPath=", "\"" + kPrograma + "\" srvcZEVKOR_00 -x"}).estado, 0);
  Resultado r = zevsc({"list", "%KOR%"});
  ASSERT_EQ(r.estado, 0) << r.error;
  std::vector<std::string> filas = separa(r.salida, '\n');
  ASSERT_EQ(filas.size(), 3u) << r.salida;
  // Without a DisplayName the alias column repeats the service name, and a service that was never
  // started shows process 0.
  EXPECT_EQ(filas[1], "ZEVKOR1;ZEVKOR1;" + kPrograma + ";" VERSION_PRUEBA ";0");
  EXPECT_EQ(filas[2], "ZEVKOR2;ZEVKOR2;" + kPrograma + " srvcZEVKOR_00 -x;" VERSION_PRUEBA ";0");
}

}  // namespace
