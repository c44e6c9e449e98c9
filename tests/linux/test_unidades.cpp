// Units generated from registrations, checked by systemd's own offline
// tools: `systemd-analyze verify` accepts them and `systemd-analyze security
// --offline=true` rates their exposure at 3.0 or less.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "platform/service/ejecucion.h"
#include "platform/service/systemd/unidad_systemd.h"
#include "scm/ayuda_scm.h"

namespace {

// Builds a registration from each row of a table, has its unit text generated and parsed back, and
// compares the fields that must survive the trip. The same text goes to a file that `verify` and
// `security` then judge, so one string feeds both halves of the test. The fixture looks the tool
// up before each case and skips the case when it cannot be run. The plain tests at the end need no
// tool: they pin a refused program path and the exact escaping of quoted text.
struct CasoUnidad {
  const char* caso;
  const char* nombre;
  const char* visible;
  const char* carpeta;     // instance folder under the test's folder
  const char* argumentos;  // after the quoted program path
  // Start type: 2 must give a WantedBy line and 4 a RefuseManualStart line; 3 must give neither.
  int tipo;
  int reset;
  // Milliseconds, one entry per restart. An empty list means no restart policy, so
  // Restart=on-failure must then be absent.
  std::vector<int> retardos;
  std::vector<std::string> dependencias;
};

void PrintTo(const CasoUnidad& c, std::ostream* os) { *os << c.caso; }

// The texts carry blanks, quotes, % and $ on purpose, as systemd gives each a meaning in a unit.
// The backslash ending the last visible name would join the next line to it if written bare.
const std::vector<CasoUnidad> kCasos = {
    {"editor_auto", "srvcZEVKOR_07", "Servicio ZEV KOR 07", "kor07", "", 2, 86400, {1000, 1000, 1000}, {}},
    {"demanda_blancos_comillas", "srvcZEVKOR_08", "Mesa \"A\" de 100% $HOME", "Mesa 8 50% $x", "-n 3 \"dos palabras\"",
     3, 0, {500}, {}},
    {"deshabilitado_sin_politica", "srvcZEVKOR_09", "Deshabilitado", "kor09", "", 4, 0, {}, {}},
    {"dependencia_reset_infinito", "srvcZEVKOR_10", "Con dependencia \\", "kor 10", "$PATH 'x'", 2, -1,
     {2000, 5000}, {"systemd-journald"}},
};

class UnidadGenerada : public ::testing::TestWithParam<CasoUnidad> {
 protected:
  void SetUp() override {
    // A skip in SetUp also keeps the test body from running, so the body can use analizador_
    // unchecked.
    analizador_ = ZEV::busca_en_path("systemd-analyze");
    if (analizador_.empty() || ::access(analizador_.c_str(), X_OK) != 0)
      GTEST_SKIP() << "systemd-analyze is not installed (Debian package systemd): units not checked";
  }
  std::string analizador_;
  scm_prueba::CarpetaTemporal dir;
};

TEST_P(UnidadGenerada, PasaVerifyYExposicionAlMaximoTres) {
  const CasoUnidad& c = GetParam();
  const std::string bin = dir.ruta() + "/" + c.carpeta + "/bin";
  std::filesystem::create_directories(bin);
  // `verify` complains about an ExecStart program that does not exist, so a real one has to be in
  // place.
  std::filesystem::copy_file(TRAMEX_BIN, bin + "/Tramex");
  ZEV::ConfiguracionServicio r;
  r.nombre = c.nombre;
  r.nombre_visible = c.visible;
  // The blank is added only when there are arguments, because the line is later compared exactly
  // with the one read back.
  r.linea_comando = "\"" + bin + "/Tramex\"" + (*c.argumentos ? std::string(" ") + c.argumentos : "");
  r.tipo_inicio = c.tipo;
  r.acciones.periodo_reset_s = c.reset;
  r.acciones.retardos_ms = c.retardos;
  r.dependencias = c.dependencias;
  const std::string texto = ZEV::UnidadSystemd::texto(r);
  ASSERT_FALSE(texto.empty()) << ZEV::texto_error_servicio();
  const std::string unidades = dir.ruta() + "/unidades";
  std::filesystem::create_directories(unidades);
  // systemd takes the unit's name from the file name, and the searches in the tools' output below
  // rely on that name.
  const std::string ruta = unidades + "/" + c.nombre + ".service";
  // The temporary stream closes at the end of this statement, so the file is complete before the
  // tool opens it.
  std::ofstream(ruta) << texto;

  // The registration comes back whole from the unit.
  ZEV::ConfiguracionServicio leido;
  ASSERT_TRUE(ZEV::UnidadSystemd::lee(texto, leido));
  EXPECT_EQ(leido.nombre_visible, r.nombre_visible);
  EXPECT_EQ(leido.linea_comando, r.linea_comando);
  EXPECT_EQ(leido.acciones.retardos_ms, r.acciones.retardos_ms);
  EXPECT_EQ(leido.dependencias, r.dependencias);
  // Comparing two booleans checks both directions: the line is there for type 2 and missing for
  // the others. The leading newline ties the match to the start of a line.
  EXPECT_EQ(texto.find("\nWantedBy=multi-user.target\n") != std::string::npos, c.tipo == 2);
  EXPECT_EQ(texto.find("\nRefuseManualStart=yes\n") != std::string::npos, c.tipo == 4);
  EXPECT_EQ(texto.find("\nRestart=on-failure\n") != std::string::npos, !c.retardos.empty());

  ZEV::ResultadoEjecucion v;
  // The return value says whether the run itself worked; the tool's own exit status is in v.estado
  // and is checked apart.
  ASSERT_EQ(ZEV::ejecuta_programa({analizador_, "verify", ruta}, 60000, v), 0);
  EXPECT_EQ(v.estado, 0) << v.error << "\n" << texto;
  // verify reports problems of the unit on standard error even when it exits 0.
  EXPECT_EQ(v.error.find(std::string(c.nombre) + ".service:"), std::string::npos) << v.error << "\n" << texto;

  ZEV::ResultadoEjecucion s;
  ASSERT_EQ(ZEV::ejecuta_programa({analizador_, "security", "--offline=true", "--no-pager", ruta}, 60000, s), 0);
  const std::string marca = "Overall exposure level for " + std::string(c.nombre) + ".service: ";
  const size_t p = s.salida.find(marca);
  ASSERT_NE(p, std::string::npos) << s.salida << s.error;
  const double exposicion = std::strtod(s.salida.c_str() + p + marca.size(), nullptr);
  // strtod gives 0 when no number follows the marker, which would pass the upper limit; this check
  // turns that into a failure.
  EXPECT_GT(exposicion, 0.0);
  EXPECT_LE(exposicion, 3.0) << s.salida;
  std::printf("%s: exposure %.1f\n", c.nombre, exposicion);
}

INSTANTIATE_TEST_SUITE_P(Registros, UnidadGenerada, ::testing::ValuesIn(kCasos),
                         [](const ::testing::TestParamInfo<CasoUnidad>& i) { return std::string(i.param.caso); });

// A program path systemd refuses as an executable is refused at registration.
TEST(CitaSystemd, RutaConComillasNoSeRegistra) {
  // The apostrophe in the folder is the point here: the refusal shows as an empty text, with
  // EINVAL as the last error.
  ZEV::ConfiguracionServicio r;
  r.nombre = "srvcZEVKOR_11";
  r.linea_comando = "/opt/kor'11/bin/Tramex";
  EXPECT_TRUE(ZEV::UnidadSystemd::texto(r).empty());
  EXPECT_EQ(ZEV::ultimo_error_servicio(), EINVAL);
}

// ExecStart= arguments survive systemd's unquoting: quotes, backslashes,
// specifiers and variables are escaped.
TEST(CitaSystemd, EscapaComillasBarrasEspecificadoresYVariables) {
  EXPECT_EQ(ZEV::UnidadSystemd::cita("/opt/a b/Tramex"), "\"/opt/a b/Tramex\"");
  EXPECT_EQ(ZEV::UnidadSystemd::cita("x\"y\\z"), "\"x\\\"y\\\\z\"");
  EXPECT_EQ(ZEV::UnidadSystemd::cita("100% $HOME"), "\"100%% $$HOME\"");
  // With false as second argument $ stays single while % is still doubled.
  EXPECT_EQ(ZEV::UnidadSystemd::cita("100% $HOME", false), "\"100%% $HOME\"");
}

}  // namespace
