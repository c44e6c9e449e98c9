// The installer's rules without a window: service numbering, copy rules,
// KOR.id, the dotted version comparison and the instance-root guard.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "installer/logica/copia_instancia.h"
#include "installer/logica/numeracion_servicios.h"
#include "installer/logica/raiz_instancia.h"
#include "installer/logica/version_punteada.h"

namespace fs = std::filesystem;

namespace {

// ---- numbering --------------------------------------------------------------
struct CasoNumeracion {
  // Becomes the suffix of the generated test name, so it must be unique and hold only letters,
  // digits and underscores.
  const char* caso;
  std::vector<std::string> nombres;
  // Both texts are expected from the same number, so the service name and its visible name cannot
  // drift apart.
  std::string servicio, visible;
};

class Numeracion : public ::testing::TestWithParam<CasoNumeracion> {};

TEST_P(Numeracion, SiguienteDesdeElMayorNumero) {
  const CasoNumeracion& c = GetParam();
  const int nn = NumeracionServicios::siguiente(c.nombres);
  EXPECT_EQ(NumeracionServicios::nombre_servicio(nn), c.servicio);
  EXPECT_EQ(NumeracionServicios::nombre_visible(nn), c.visible);
}

// The next number is the highest one found plus one, not the first gap: 00 and 03 give 04. An
// empty list gives 00, but a list whose names carry no usable number gives 01, as if the highest
// were 0. The number must be all digits right after the first underscore, so 5x and ZEVKOR_09 do
// not count. A value too large to hold is ignored, which leaves 02 as the highest and 03 as the
// result. Two digits are the minimum width, so 99 is followed by 100.
INSTANTIATE_TEST_SUITE_P(
    Casos, Numeracion,
    ::testing::Values(
        CasoNumeracion{"ninguno", {}, "srvcZEVKOR_00", "Servicio ZEV KOR 00"},
        CasoNumeracion{"cero_y_tres", {"srvcZEVKOR_00", "srvcZEVKOR_03"}, "srvcZEVKOR_04", "Servicio ZEV KOR 04"},
        CasoNumeracion{"desordenados", {"srvcZEVKOR_07", "srvcZEVKOR_02"}, "srvcZEVKOR_08", "Servicio ZEV KOR 08"},
        CasoNumeracion{"sin_numero", {"ZEVKOR"}, "srvcZEVKOR_01", "Servicio ZEV KOR 01"},
        CasoNumeracion{"numero_con_texto", {"srvcZEVKOR_5x", "srvcZEVKOR_"}, "srvcZEVKOR_01", "Servicio ZEV KOR 01"},
        CasoNumeracion{"segundo_guion", {"srvc_ZEVKOR_09"}, "srvcZEVKOR_01", "Servicio ZEV KOR 01"},
        CasoNumeracion{"tres_cifras", {"srvcZEVKOR_99", "otroKOR"}, "srvcZEVKOR_100", "Servicio ZEV KOR 100"},
        CasoNumeracion{"desmesurado", {"srvcZEVKOR_99999999999999999999", "srvcZEVKOR_02"}, "srvcZEVKOR_03", "Servicio ZEV KOR 03"}),
    [](const auto& i) { return std::string(i.param.caso); });

// ---- versions -----------------------------------------------------------------
struct CasoVersion {
  const char* a;
  const char* b;
  // Expected sign of comparing a with b: -1, 0 or 1.
  int signo;
};

class Versiones : public ::testing::TestWithParam<CasoVersion> {};

TEST_P(Versiones, ComparaNumerica) {
  const CasoVersion& c = GetParam();
  const int r = VersionPunteada::compara(c.a, c.b);
  // compara may return any magnitude, so the result is reduced to its sign first; a return of 7
  // becomes 1 - 0 = 1.
  EXPECT_EQ((r > 0) - (r < 0), c.signo) << c.a << " vs " << c.b;
  // Swapping the arguments must flip the sign, which also covers the shorter version standing on
  // either side.
  const int inv = VersionPunteada::compara(c.b, c.a);
  EXPECT_EQ((inv > 0) - (inv < 0), -c.signo) << c.b << " vs " << c.a;
  // Strictly newer: equal versions must give false.
  EXPECT_EQ(VersionPunteada::instalada_mas_nueva(c.a, c.b), c.signo > 0);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, Versiones,
    ::testing::Values(CasoVersion{"3.4.9.1", "3.4.10.0", -1},  // text order would say newer
                      CasoVersion{"3.4.10.0", "3.4.10.0", 0},
                      CasoVersion{"3.5.0.0", "3.4.99.99", 1},
                      CasoVersion{"3.4", "3.4.0.0", 0},
                      CasoVersion{"10.0.0.0", "9.9.9.9", 1},
                      CasoVersion{"1.02.0.0", "1.2", 0},
                      CasoVersion{"", "0.0.0.0", 0},
                      CasoVersion{"", "1.0.0.0", -1},
                      CasoVersion{"2.0.0.0-beta", "2.0.0.0", 0},
                      CasoVersion{"1.0.0.123456789012345678901", "1.0.0.123456789012345678900", 1}));

// ---- files ---------------------------------------------------------------------
class Carpeta {
 public:
  Carpeta() {
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char plantilla[] = "/tmp/despliex_logica.XXXXXX";
    ruta_ = ::mkdtemp(plantilla);
  }
  ~Carpeta() {
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    std::error_code ec;
    fs::remove_all(ruta_, ec);
  }
  const std::string& ruta() const { return ruta_; }

 private:
  std::string ruta_;
};

void escribe(const std::string& ruta, const std::string& texto, mode_t modo = 0644) {
  // The temporary stream is flushed and closed at the end of this statement. Setting the mode
  // afterwards makes it exact, whatever the umask is.
  std::ofstream(ruta, std::ios::binary) << texto;
  ::chmod(ruta.c_str(), modo);
}

// A missing file reads as empty text, so comparing with a non-empty text also proves that the file
// exists.
std::string lee(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::stringstream s;
  s << f.rdbuf();
  return s.str();
}

struct CasoCopia {
  const char* nombre;
  // Whether the instance's bin folder already holds a file of that name.
  bool existe_en_bin;
  bool copia;
};

class ReglasCopia : public ::testing::TestWithParam<CasoCopia> {};

TEST_P(ReglasCopia, QueArchivoVaABin) {
  EXPECT_EQ(CopiaInstancia::se_copia(GetParam().nombre, GetParam().existe_en_bin), GetParam().copia);
}

// The two configuration files are copied only when bin lacks them, so an update cannot overwrite
// an instance's settings. Log.ins and output.csv stay out even when absent from bin, and programs
// are copied either way. Names match by exact case: zevkor.cfg is treated as an ordinary file and
// replaces the existing one.
INSTANTIATE_TEST_SUITE_P(Casos, ReglasCopia,
                         ::testing::Values(CasoCopia{"ZEVKOR.cfg", false, true},
                                           CasoCopia{"ZEVKOR.cfg", true, false},
                                           CasoCopia{"Ambientes.cfg", false, true},
                                           CasoCopia{"Ambientes.cfg", true, false},
                                           CasoCopia{"Log.ins", false, false},
                                           CasoCopia{"output.csv", false, false},
                                           CasoCopia{"Tramex", true, true},
                                           CasoCopia{"Ajustel", false, true},
                                           CasoCopia{"zevkor.cfg", true, true}));

// An update over an instance that has its own configuration: programs are
// replaced (execute bit kept), the configuration, presets and identity stay.
TEST(CopiaInstancia, ActualizacionConservaConfiguracionEIdentidad) {
  // Source and instance are separate folders, both removed when the test ends, even after a failed
  // assertion.
  Carpeta origen, raiz;
  const std::string o = origen.ruta(), bin = raiz.ruta() + "/bin";
  fs::create_directory(bin);
  fs::create_directory(o + "/subcarpeta");
  escribe(o + "/Tramex", "programa nuevo", 0755);
  escribe(o + "/ZEVKOR.cfg", "[ZEVKOR]\nDEBUG=200\n");
  escribe(o + "/Ambientes.cfg", "[AMBIENTES]\nLISTA=\n");
  escribe(o + "/Log.ins", "traza del instalador");
  escribe(o + "/output.csv", "Nombre;Alias\n");
  escribe(o + "/subcarpeta/x", "no va");
  escribe(bin + "/Tramex", "programa viejo", 0755);
  escribe(bin + "/ZEVKOR.cfg", "[ZEVKOR]\nIP_ZEV_1=10.1.2.3\n");
  escribe(bin + "/Ambientes.cfg", "[AMBIENTES]\nLISTA=PROD\n");
  escribe(raiz.ruta() + "/KOR.id", "0000123456");

  std::vector<std::string> trazas;
  // The destination has a trailing slash here and none in the new-instance test; both forms must
  // work, and the trace below must show a single slash.
  EXPECT_EQ(CopiaInstancia::copia_archivos(o, bin + "/", [&](const std::string& t) { trazas.push_back(t); }), 0);
  // Returns true although KOR.id already exists: keeping an identity counts as success and adds no
  // trace line.
  EXPECT_TRUE(CopiaInstancia::genera_identidad(raiz.ruta(), [&](const std::string& t) { trazas.push_back(t); }));

  EXPECT_EQ(lee(bin + "/Tramex"), "programa nuevo");
  EXPECT_EQ(::access((bin + "/Tramex").c_str(), X_OK), 0);
  EXPECT_EQ(lee(bin + "/ZEVKOR.cfg"), "[ZEVKOR]\nIP_ZEV_1=10.1.2.3\n");
  EXPECT_EQ(lee(bin + "/Ambientes.cfg"), "[AMBIENTES]\nLISTA=PROD\n");
  EXPECT_EQ(lee(raiz.ruta() + "/KOR.id"), "0000123456");
  EXPECT_FALSE(fs::exists(bin + "/Log.ins"));
  EXPECT_FALSE(fs::exists(bin + "/output.csv"));
  EXPECT_FALSE(fs::exists(bin + "/subcarpeta"));
  // Comparing the whole list proves that skipped files, the subfolder and the kept identity are
  // not traced.
  EXPECT_EQ(trazas, std::vector<std::string>{"Copiando => " + o + "/Tramex a " + bin + "/Tramex"});
  // no temporary file is left behind
  EXPECT_EQ(std::distance(fs::directory_iterator(bin), fs::directory_iterator()), 3);
}

TEST(CopiaInstancia, InstanciaNuevaRecibeModeloEIdentidadInicial) {
  Carpeta origen, raiz;
  const std::string o = origen.ruta(), bin = raiz.ruta() + "/bin";
  fs::create_directory(bin);
  escribe(o + "/Tramex", "programa", 0755);
  escribe(o + "/ZEVKOR.cfg", "[ZEVKOR]\n");
  escribe(o + "/Ambientes.cfg", "[AMBIENTES]\n");
  std::vector<std::string> trazas;
  const auto t = [&](const std::string& s) { trazas.push_back(s); };
  EXPECT_EQ(CopiaInstancia::copia_archivos(o, bin, t), 0);
  EXPECT_TRUE(CopiaInstancia::genera_identidad(raiz.ruta(), t));
  EXPECT_EQ(lee(bin + "/ZEVKOR.cfg"), "[ZEVKOR]\n");
  EXPECT_EQ(lee(bin + "/Ambientes.cfg"), "[AMBIENTES]\n");
  EXPECT_EQ(lee(raiz.ruta() + "/KOR.id"), "0000003333\n");
  // An ASSERT, because the indexes below would run past the end of a shorter list. The four lines
  // are three copies and the identity.
  ASSERT_EQ(trazas.size(), 4u);
  // Ambientes.cfg was written last but is traced first, so files are handled in name order and not
  // in whatever order the directory returns them.
  EXPECT_EQ(trazas[0], "Copiando => " + o + "/Ambientes.cfg a " + bin + "/Ambientes.cfg");
  EXPECT_EQ(trazas[3], "Generando => " + raiz.ruta() + "/KOR.id");
}

TEST(CopiaInstancia, UnaCopiaFallidaDejaElArchivoAnteriorEntero) {
  Carpeta origen, raiz;
  const std::string bin = raiz.ruta() + "/bin";
  fs::create_directory(bin);
  escribe(bin + "/Tramex", "programa viejo", 0755);
  // The missing source makes the copy fail, and the existing destination must keep its content.
  EXPECT_FALSE(CopiaInstancia::copia_archivo(origen.ruta() + "/no_existe", bin + "/Tramex"));
  EXPECT_EQ(lee(bin + "/Tramex"), "programa viejo");
  // One entry means that the failed attempt left no partial file beside the old program.
  EXPECT_EQ(std::distance(fs::directory_iterator(bin), fs::directory_iterator()), 1);
}

// Links planted in an instance (the service account owns some of its
// folders) are replaced or left alone, never written through.
TEST(CopiaInstancia, EnlacesPlantadosNoSeSiguen) {
  // ajena stands for a place outside the instance; whatever happens to the links, its contents
  // must not change.
  Carpeta origen, raiz, ajena;
  const std::string o = origen.ruta(), bin = raiz.ruta() + "/bin", a = ajena.ruta();
  fs::create_directory(bin);
  escribe(o + "/Tramex", "programa nuevo", 0755);
  escribe(a + "/victima", "de otro");
  // Opening this destination for writing would follow the link and overwrite victima, so the copy
  // has to replace the directory entry itself.
  fs::create_symlink(a + "/victima", bin + "/Tramex");
  // The target does not exist. An existence check that follows links would report KOR.id as
  // absent, and creating it would then make a file inside ajena.
  fs::create_symlink(a + "/no_existia", raiz.ruta() + "/KOR.id");
  const auto nada = [](const std::string&) {};

  EXPECT_EQ(CopiaInstancia::copia_archivos(o, bin, nada), 0);
  EXPECT_FALSE(fs::is_symlink(bin + "/Tramex"));
  EXPECT_EQ(lee(bin + "/Tramex"), "programa nuevo");
  // A dangling link counts as an identity already present: the call succeeds and leaves the link
  // as it was.
  EXPECT_TRUE(CopiaInstancia::genera_identidad(raiz.ruta(), nada));
  EXPECT_TRUE(fs::is_symlink(raiz.ruta() + "/KOR.id"));
  EXPECT_EQ(lee(a + "/victima"), "de otro");
  EXPECT_FALSE(fs::exists(a + "/no_existia"));
}

// ---- instance root ---------------------------------------------------------------
TEST(RaizInstancia, ProgramaCarpetaYRaizDeLaLineaRegistrada) {
  // Each registered line is reduced to its program path first: quotes are removed and arguments
  // after the closing quote dropped. The bin folder keeps its trailing slash, while the root is
  // one level up without it, so /opt/kor/bin/Tramex gives /opt/kor/bin/ and /opt/kor. A line with
  // no folder gives two empty texts, and /Tramex has bin folder / but an empty root.
  struct {
    std::string linea, bin, raiz;
  } casos[] = {
      {"/opt/kor/bin/Tramex", "/opt/kor/bin/", "/opt/kor"},
      {"\"/opt/mi kor/bin/Tramex\"", "/opt/mi kor/bin/", "/opt/mi kor"},
      {"\"/opt/kor/bin/Tramex\" -x 3", "/opt/kor/bin/", "/opt/kor"},
      {"/Tramex", "/", ""},
      {"Tramex", "", ""},
      {"", "", ""},
  };
  for (const auto& c : casos) {
    EXPECT_EQ(RaizInstancia::carpeta_bin(c.linea), c.bin) << c.linea;
    EXPECT_EQ(RaizInstancia::raiz(c.linea), c.raiz) << c.linea;
  }
}

class GuardaRaiz : public ::testing::Test {
 protected:
  // inst is a well-formed instance, otra holds the program but not inside a bin folder, and
  // instalador is an unrelated place for the installer to run from.
  void SetUp() override {
    fs::create_directories(base.ruta() + "/inst/bin");
    escribe(base.ruta() + "/inst/bin/Tramex", "x", 0755);
    fs::create_directories(base.ruta() + "/otra");
    escribe(base.ruta() + "/otra/Tramex", "x", 0755);
    fs::create_directories(base.ruta() + "/instalador");
  }
  // Wraps the guard so that every call also checks its contract: a reason is given exactly when
  // removal is refused.
  bool removible(const std::string& linea, const std::string& instalador) {
    std::string motivo;
    const bool r = RaizInstancia::removible(linea, instalador, motivo);
    EXPECT_EQ(r, motivo.empty()) << linea;
    return r;
  }
  // Built anew for each test, before SetUp runs.
  Carpeta base;
};

// The guard decides whether a whole tree may be deleted, so it needs an absolute path, a bin
// folder and an existing program file. It also compares the root with the installer's folder: an
// installer at or below the root is refused, since removal would delete it too, while one above
// the root is unaffected.
TEST_F(GuardaRaiz, SoloUnaRaizDeInstanciaConSuPrograma) {
  const std::string b = base.ruta(), inst = b + "/instalador";
  EXPECT_TRUE(removible(b + "/inst/bin/Tramex", inst));
  EXPECT_TRUE(removible("\"" + b + "/inst/bin/Tramex\" -i2", inst));
  // The path is judged after resolving "..", so the detour through otra still ends at inst and is
  // accepted.
  EXPECT_TRUE(removible(b + "/otra/../inst/bin/Tramex", inst));
  EXPECT_FALSE(removible(b + "/otra/Tramex", inst));           // not in a bin folder
  EXPECT_FALSE(removible(b + "/inst/bin/Ajustel", inst));      // program missing
  EXPECT_FALSE(removible("inst/bin/Tramex", inst));            // relative
  EXPECT_FALSE(removible("", inst));
  EXPECT_FALSE(removible(b + "/inst/bin/Tramex", b + "/inst/bin"));  // installer inside
  EXPECT_FALSE(removible(b + "/inst/bin/Tramex", b + "/inst"));      // installer's own folder
  EXPECT_TRUE(removible(b + "/inst/bin/Tramex", b));                  // installer above it
}

}  // namespace
