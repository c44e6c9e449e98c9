// Registration under systemd (against the stand-in systemctl) trusts only a
// program root alone can change: every refusal, through `zevsc create` and
// through the agent's own `-i`, with its reason and nothing written; what a
// registration hands to the service account; a unit systemd does not load
// is undone; a failed wait for a child is a failure.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>

#include "platform/service/ejecucion.h"
#include "linux/systemd_simulado.h"
#include "scm/ayuda_scm.h"

using scm_prueba::ejecuta;
using scm_prueba::Resultado;
namespace fs = std::filesystem;

namespace {

const uid_t kNadie = 65534;

// Over the stand-in systemctl: an instance <dir>/arriba/kor with the agent
// and its configuration, its folders root's and not writable by others.
class RegistroSeguro : public linux_prueba::SystemdSimulado {
 protected:
  void SetUp() override {
    SystemdSimulado::SetUp();
    raiz_ = dir.ruta() + "/arriba/kor";
    copia_agente(raiz_ + "/bin");
    for (const std::string& d : {dir.ruta() + "/arriba", raiz_, raiz_ + "/bin"}) ::chmod(d.c_str(), 0755);
  }
  std::vector<std::string> llamadas() const { return scm_prueba::lineas(estado_ + "/llamadas"); }
  bool hay_unidad() const { return fs::exists(unidades_ + "/srvcZEVKOR_07.service"); }

  std::string raiz_;
};

struct CasoRechazo {
  const char* caso;
  // Spoils the instance <raiz> and returns the program to register.
  std::function<std::string(const std::string& dir, const std::string& raiz)> prepara;
  const char* motivo;  // in the refusal's text
  bool agente;         // the program is an agent that can register itself (-i)
};

void PrintTo(const CasoRechazo& c, std::ostream* os) { *os << c.caso; }

const std::vector<CasoRechazo> kRechazos = {
    {"NoSeLlamaTramex",
     [](const std::string&, const std::string& r) {
       fs::rename(r + "/bin/Tramex", r + "/bin/Otro");
       return r + "/bin/Otro";
     },
     "must be <instance folder>/bin/Tramex", true},
    {"FueraDeBin",
     [](const std::string&, const std::string& r) {
       fs::rename(r + "/bin", r + "/programas");
       return r + "/programas/Tramex";
     },
     "must be <instance folder>/bin/Tramex", false},
    {"RaizDelSistema", [](const std::string&, const std::string&) { return std::string("/usr/local/bin/Tramex"); },
     "/usr/local is a system folder", false},
    {"RutaRelativa", [](const std::string&, const std::string&) { return std::string("arriba/kor/bin/Tramex"); },
     "must be absolute", false},
    {"NoCanonicaConPuntos", [](const std::string&, const std::string& r) { return r + "/bin/../bin/Tramex"; },
     "is not a canonical path", false},
    {"NoCanonicaConEnlace",
     [](const std::string& d, const std::string& r) {
       fs::create_directory_symlink(r, d + "/enlace");
       return d + "/enlace/bin/Tramex";
     },
     "is not a canonical path", false},
    {"ArchivoDeOtroUsuario",
     [](const std::string&, const std::string& r) {
       EXPECT_EQ(::chown((r + "/bin/Tramex").c_str(), kNadie, kNadie), 0);
       return r + "/bin/Tramex";
     },
     "/bin/Tramex is owned by uid 65534, not by root", true},
    {"ArchivoEscribibleParaElGrupo",
     [](const std::string&, const std::string& r) {
       ::chmod((r + "/bin/Tramex").c_str(), 0775);
       return r + "/bin/Tramex";
     },
     "/bin/Tramex is writable by its group (mode 0775)", true},
    {"BinEscribibleParaOtros",
     [](const std::string&, const std::string& r) {
       ::chmod((r + "/bin").c_str(), 0757);
       return r + "/bin/Tramex";
     },
     "/kor/bin is writable by others (mode 0757)", true},
    {"RaizDeOtroUsuario",
     [](const std::string&, const std::string& r) {
       EXPECT_EQ(::chown(r.c_str(), kNadie, kNadie), 0);
       return r + "/bin/Tramex";
     },
     "/kor is owned by uid 65534, not by root", true},
    {"CarpetaDeArribaMundialConSticky",
     [](const std::string& d, const std::string& r) {
       ::chmod((d + "/arriba").c_str(), 01777);
       return r + "/bin/Tramex";
     },
     "/arriba is writable by others (mode 1777)", true},
    {"RutaQueNoEsUtf8",
     [](const std::string& d, const std::string& r) {
       fs::rename(r, d + "/arriba/k\xf3r");
       return d + "/arriba/k\xf3r/bin/Tramex";
     },
     "text is not valid UTF-8", true},
};

class Rechazo : public RegistroSeguro, public ::testing::WithParamInterface<CasoRechazo> {};

TEST_P(Rechazo, NiZevscNiElAgenteRegistranYNadaSeEscribe) {
  const CasoRechazo& c = GetParam();
  const std::string programa = c.prepara(dir.ruta(), raiz_);
  const std::string raiz = programa.substr(0, programa.rfind('/', programa.rfind('/') - 1));

  Resultado r = zevsc({"create", "srvcZEVKOR_07", "binPath=", "\"" + programa + "\"", "start=", "auto"});
  EXPECT_EQ(r.estado, 1);
  EXPECT_NE(r.error.find("[SC] CreateService FAILED"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find(c.motivo), std::string::npos) << r.error;
  if (c.agente) {
    r = ejecuta({programa, "srvcZEVKOR_07", "-i2"});
    EXPECT_NE(r.estado, 0);
    EXPECT_NE(r.error.find("insert: "), std::string::npos) << r.error;
    EXPECT_NE(r.error.find(c.motivo), std::string::npos) << r.error;
  }
  // No unit, no reload, nothing handed to the account (data/ is made by
  // the hand-over only).
  EXPECT_FALSE(hay_unidad());
  for (const std::string& l : llamadas()) EXPECT_EQ(l.find("daemon-reload"), std::string::npos) << l;
  EXPECT_FALSE(fs::exists(raiz + "/data"));
}

INSTANTIATE_TEST_SUITE_P(Programas, Rechazo, ::testing::ValuesIn(kRechazos),
                         [](const ::testing::TestParamInfo<CasoRechazo>& i) { return std::string(i.param.caso); });

TEST_F(RegistroSeguro, ElRegistroEntregaSoloLoQueElAgenteEscribe) {
  ::mkdir((raiz_ + "/log").c_str(), 0755);
  std::ofstream(raiz_ + "/log/ZEVKOR.log") << "de una version anterior\n";
  std::ofstream(raiz_ + "/KOR.id") << "0000003333\n";
  ::symlink("/etc/hostname", (raiz_ + "/log/enlace").c_str());
  Resultado r = ejecuta({raiz_ + "/bin/Tramex", "srvcZEVKOR_07", "-i2"});
  ASSERT_EQ(r.estado, 0) << r.error;

  auto dueno_y_modo = [](const std::string& ruta, uid_t& uid) {
    struct stat st;
    EXPECT_EQ(::lstat(ruta.c_str(), &st), 0) << ruta;
    uid = st.st_uid;
    return st.st_mode & 07777;
  };
  uid_t uid = 0;
  for (const char* d : {"/log", "/tmp", "/data"}) {
    EXPECT_EQ(dueno_y_modo(raiz_ + d, uid), 0750u) << d;
    EXPECT_EQ(uid, kNadie) << d;
  }
  EXPECT_EQ(dueno_y_modo(raiz_ + "/KOR.id", uid), 0640u);
  EXPECT_EQ(uid, kNadie);
  dueno_y_modo(raiz_ + "/log/ZEVKOR.log", uid);
  EXPECT_EQ(uid, kNadie);
  // The link is not followed: neither it nor what it names changes hands.
  dueno_y_modo(raiz_ + "/log/enlace", uid);
  EXPECT_EQ(uid, 0u);
  dueno_y_modo("/etc/hostname", uid);
  EXPECT_EQ(uid, 0u);
  // The program, its configuration and the folders above stay root's.
  for (const std::string& p : {raiz_, raiz_ + "/bin", raiz_ + "/bin/Tramex", raiz_ + "/bin/ZEVKOR.cfg"}) {
    dueno_y_modo(p, uid);
    EXPECT_EQ(uid, 0u) << p;
  }

  const std::string u = lee(unidades_ + "/srvcZEVKOR_07.service");
  EXPECT_NE(u.find("\nUser=nobody\n"), std::string::npos) << u;
  EXPECT_NE(u.find("\nReadWritePaths=-\"" + raiz_ + "/log\" -\"" + raiz_ + "/tmp\" -\"" + raiz_ + "/data\" -\"" +
                   raiz_ + "/KOR.id\"\n"),
            std::string::npos)
      << u;
  EXPECT_NE(u.find("\nCapabilityBoundingSet=CAP_NET_BIND_SERVICE\nAmbientCapabilities=CAP_NET_BIND_SERVICE\n"),
            std::string::npos)
      << u;
}

TEST_F(RegistroSeguro, UnaUnidadQueSystemdNoCargaSeDeshace) {
  ASSERT_EQ(zevsc({"create", "srvcZEVKOR_07", "binPath=", raiz_ + "/bin/Tramex", "DisplayName=", "Mesa sana"}).estado,
            0);
  const std::string antes = lee(unidades_ + "/srvcZEVKOR_07.service");
  const size_t llamadas_antes = llamadas().size();

  // A change whose unit does not load: the previous unit is back, reloaded,
  // and the failure says why.
  ::setenv("SYSTEMCTL_SIM_NO_CARGA", "Mesa rota", 1);
  Resultado r = zevsc({"config", "srvcZEVKOR_07", "DisplayName=", "Mesa rota"});
  EXPECT_EQ(r.estado, 1);
  EXPECT_NE(r.error.find("[SC] ChangeServiceConfig FAILED 22"), std::string::npos) << r.error;
  EXPECT_NE(r.error.find("did not load srvcZEVKOR_07.service (LoadState=error, LoadError="
                         "org.freedesktop.systemd1.BadUnitSetting"),
            std::string::npos)
      << r.error;
  EXPECT_EQ(lee(unidades_ + "/srvcZEVKOR_07.service"), antes);
  const std::vector<std::string> todas = llamadas();
  ASSERT_GE(todas.size(), llamadas_antes + 1);
  EXPECT_EQ(todas.back(), "daemon-reload");
  r = zevsc({"qc", "srvcZEVKOR_07"});
  EXPECT_NE(r.salida.find("DISPLAY_NAME       : Mesa sana\n"), std::string::npos) << r.salida;

  // A new unit that does not load is not left behind.
  ASSERT_EQ(zevsc({"delete", "srvcZEVKOR_07"}).estado, 0);
  r = zevsc({"create", "srvcZEVKOR_07", "binPath=", raiz_ + "/bin/Tramex", "DisplayName=", "Mesa rota"});
  EXPECT_EQ(r.estado, 1);
  EXPECT_NE(r.error.find("LoadState=error"), std::string::npos) << r.error;
  EXPECT_FALSE(hay_unidad());
}

// Text that is not UTF-8 is refused before anything is written.
TEST_F(RegistroSeguro, TextoQueNoEsUtf8SeRechaza) {
  ASSERT_EQ(zevsc({"create", "srvcZEVKOR_07", "binPath=", raiz_ + "/bin/Tramex"}).estado, 0);
  const std::string antes = lee(unidades_ + "/srvcZEVKOR_07.service");
  const size_t n = llamadas().size();
  for (const std::vector<std::string>& orden :
       {std::vector<std::string>{"description", "srvcZEVKOR_07", "Mesa \xe9"},
        std::vector<std::string>{"config", "srvcZEVKOR_07", "DisplayName=", "Caf\xe9"}}) {
    Resultado r = zevsc(orden);
    EXPECT_EQ(r.estado, 1) << orden[0];
    EXPECT_NE(r.error.find("FAILED 22:"), std::string::npos) << r.error;
    EXPECT_NE(r.error.find("text is not valid UTF-8"), std::string::npos) << r.error;
  }
  EXPECT_EQ(lee(unidades_ + "/srvcZEVKOR_07.service"), antes);
  EXPECT_EQ(llamadas().size(), n);
  // UTF-8 itself is fine.
  EXPECT_EQ(zevsc({"description", "srvcZEVKOR_07", "Mesa \xc3\xa9"}).estado, 0);
}

// With SIGCHLD ignored the kernel reaps the child and waitpid fails: that
// run is a failure, never an exit status 0.
TEST(EjecutaPrograma, UnaEsperaFallidaEsUnFallo) {
  struct sigaction ignora = {}, previa = {};
  ignora.sa_handler = SIG_IGN;
  ASSERT_EQ(::sigaction(SIGCHLD, &ignora, &previa), 0);
  ZEV::ResultadoEjecucion r;
  const int rc = ZEV::ejecuta_programa({"/bin/false"}, 10000, r);
  ::sigaction(SIGCHLD, &previa, nullptr);
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(r.error_inicio, ECHILD);
  EXPECT_NE(r.estado, 0);
}

}  // namespace
