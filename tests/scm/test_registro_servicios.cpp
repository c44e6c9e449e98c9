// The registry folder's rules without any process: name validation, the
// record format, the LIKE pattern, command-line splitting and CSV fields.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "platform/service/linea_comando.h"
#include "platform/service/embebido/registro_servicios.h"
#include "platform/service/service_control.h"
#include "platform/service/embebido/service_control_embebido.h"
#include "scm/ayuda_scm.h"
#include "tools/zevsc/comandos_zevsc.h"

using namespace ZEV;

struct CasoNombre {
  const char* nombre;
  bool valido;
};

// Checks one name per case: valida_nombre answers 0 for a usable name, and the reason for a
// refusal is read separately from ultimo_error_servicio.
class NombreServicio : public ::testing::TestWithParam<CasoNombre> {};

TEST_P(NombreServicio, SoloNombresQueNoSalenDeLaCarpeta) {
  EXPECT_EQ(ConfiguracionServicio::valida_nombre(GetParam().nombre) == 0, GetParam().valido);
  if (!GetParam().valido) {
    EXPECT_EQ(ultimo_error_servicio(), EINVAL);
  }
}

// The name becomes a file name, so shell characters are harmless and accepted, while separators, a
// leading dot and control characters (0x7f included) are refused. "x..y" shows that two dots are
// refused anywhere in the name, not just as a path component.
INSTANTIATE_TEST_SUITE_P(
    Casos, NombreServicio,
    ::testing::Values(CasoNombre{"ZEVKOR", true}, CasoNombre{"ZEVKOR_2 prueba", true},
                      CasoNombre{"a;b$(x)`y`", true}, CasoNombre{"", false},
                      CasoNombre{"../x", false}, CasoNombre{"a/b", false},
                      CasoNombre{"..", false}, CasoNombre{".oculto", false},
                      CasoNombre{"a\\b", false}, CasoNombre{"a\nb", false},
                      CasoNombre{"a\x7f", false}, CasoNombre{"x..y", false}));

// The limit is inclusive: 256 characters pass and 257 do not.
TEST(NombreServicio, LongitudMaxima) {
  EXPECT_EQ(ConfiguracionServicio::valida_nombre(std::string(256, 'a')), 0);
  EXPECT_EQ(ConfiguracionServicio::valida_nombre(std::string(257, 'a')), -1);
}

// A record with every field set.
RegistroServicio registro_completo() {
  RegistroServicio r;
  r.nombre = "ZEVKOR1";
  // The text carries '=', ';' and quotes on purpose: a reader that split at the last '=' or
  // stripped quotes would change it.
  r.nombre_visible = "Alias = con; \"comillas\" y $(cosas)";
  r.linea_comando = "\"/opt/x y/bin/Tramex\" ZEVKOR1";
  r.descripcion = "desc=1";
  r.cuenta = "LocalSystem";
  r.tipo_inicio = 2;
  r.control_errores = 1;
  r.dependencias = {"A", "B"};
  r.acciones.periodo_reset_s = 86400;
  r.acciones.retardos_ms = {1000, 2000, 0};
  r.borrar = true;
  r.estado = 4;
  r.pid = 1234;
  r.codigo_salida = 255;
  r.host_pid = 99;
  // Larger than 32 bits can hold (4294967295), so a narrower conversion on either side would show.
  r.host_inicio = 123456789012ULL;
  r.fallos = 2;
  r.ultimo_fallo = 1700000000123LL;
  return r;
}

TEST(RegistroServicios, RegistroIdaYVuelta) {
  const RegistroServicio r = registro_completo();
  RegistroServicio l;
  ASSERT_TRUE(RegistroServicios::deserializa(RegistroServicios::serializa(r), l));
  // Equal texts alone would not reveal a field that serializa never writes, which is why some
  // fields are also compared directly below.
  EXPECT_EQ(RegistroServicios::serializa(l), RegistroServicios::serializa(r));
  EXPECT_EQ(l.nombre_visible, r.nombre_visible);
  EXPECT_EQ(l.dependencias, r.dependencias);
  EXPECT_EQ(l.acciones.retardos_ms, r.acciones.retardos_ms);
}

// The record file as every build has written it: records left by an earlier
// build read back the same; lines of no known key are skipped.
TEST(RegistroServicios, TextoDelRegistro) {
  // Takes the complete record and moves its numbers to their limits: a negative period, the
  // largest unsigned 64-bit value and a negative time in milliseconds.
  RegistroServicio r = registro_completo();
  r.error_inicio = 2;
  r.acciones.periodo_reset_s = -1;
  r.host_inicio = 18446744073709551615ULL;
  r.ultimo_fallo = -1700000000123LL;
  // Key names and their order are part of the format. Dependencies are joined with '/', which a
  // service name cannot contain, and delays with ','. A value starts after the first '=', so
  // "descripcion=desc=1" reads back as "desc=1".
  const std::string texto =
      "nombre=ZEVKOR1\nnombre_visible=Alias = con; \"comillas\" y $(cosas)\n"
      "linea_comando=\"/opt/x y/bin/Tramex\" ZEVKOR1\ndescripcion=desc=1\ncuenta=LocalSystem\ntipo_inicio=2\n"
      "control_errores=1\ndependencias=A/B\nreset_fallos=-1\nreinicios_ms=1000,2000,0\nborrar=1\nestado=4\n"
      "pid=1234\ncodigo_salida=255\nerror_inicio=2\nhost_pid=99\nhost_inicio=18446744073709551615\n"
      "fallos=2\nultimo_fallo=-1700000000123\n";
  EXPECT_EQ(RegistroServicios::serializa(r), texto);
  RegistroServicio l;
  // The noise sits at both ends: a first line without '=' and a last one with an unknown key.
  // Neither may stop the parse or reach the record, so serialising again gives the exact text.
  ASSERT_TRUE(RegistroServicios::deserializa("basura\n" + texto + "desconocida=7\n", l));
  EXPECT_EQ(RegistroServicios::serializa(l), texto);
}

TEST(RegistroServicios, EscrituraAtomicaSinRestosYSinServicioFantasma) {
  scm_prueba::CarpetaTemporal dir;
  RegistroServicios reg(dir.ruta());
  ASSERT_EQ(reg.prepara(), 0);
  RegistroServicio r;
  r.nombre = "Uno";
  r.linea_comando = "/bin/true";
  ASSERT_EQ(reg.escribir(r), 0);
  r.nombre_visible = "cambiado";
  // The second write goes over an existing record; it must replace it and leave no second file
  // behind.
  ASSERT_EQ(reg.escribir(r), 0);
  // Only the record (and no temporary file) is left.
  std::vector<std::string> archivos;
  for (auto& e : std::filesystem::directory_iterator(dir.ruta()))
    archivos.push_back(e.path().filename().string());
  // The file name is the lower-cased service name, which is how "UNO" finds it below; the original
  // spelling survives inside the record, in nombre.
  EXPECT_EQ(archivos, std::vector<std::string>{"uno.svc"});
  RegistroServicio l;
  ASSERT_EQ(reg.leer("UNO", l), 0);  // names are case-insensitive
  EXPECT_EQ(l.nombre, "Uno");
  EXPECT_EQ(l.nombre_visible, "cambiado");
  // A record that never reached the folder is no service.
  EXPECT_EQ(reg.leer("Dos", l), -1);
  EXPECT_EQ(ultimo_error_servicio(), ERR_SC_NO_EXISTE);
}

TEST(RegistroServicios, CarpetaSinPermisoDaErrorDelSistema) {
  if (::geteuid() == 0) GTEST_SKIP() << "root ignores folder permissions";
  // Mode 0555 takes away write permission, so creating the record file fails. The mode is restored
  // at the end so that the folder can be cleaned up.
  scm_prueba::CarpetaTemporal dir;
  ::chmod(dir.ruta().c_str(), 0555);
  std::unique_ptr<ServiceControl> sc = crea_service_control(dir.ruta());
  EXPECT_EQ(sc->crear("X", "", "/bin/true", 3, 0, {}, ""), -1);
  EXPECT_EQ(sc->ultimo_error(), EACCES);
  ::chmod(dir.ruta().c_str(), 0755);
}

struct CasoPatron {
  const char* patron;
  const char* texto;
  bool coincide;
};

class PatronLike : public ::testing::TestWithParam<CasoPatron> {};

TEST_P(PatronLike, ComoUnLike) {
  // The match is anchored at both ends and ignores case.
  EXPECT_EQ(ServiceControlComun::coincide(GetParam().patron, GetParam().texto), GetParam().coincide);
}

// '%' stands for any run, even an empty one, so "%KOR%" matches "KOR"; '_' takes exactly one
// character, so "ZEV_OR" rejects "ZEVKKOR". In "AxxBxxBC" the second '%' covers "xxB" before the
// final C, while "AxxBxxCx" fails because an x is left over.
INSTANTIATE_TEST_SUITE_P(
    Casos, PatronLike,
    ::testing::Values(CasoPatron{"%KOR%", "ZEVKOR", true}, CasoPatron{"%KOR%", "zevkor_2", true},
                      CasoPatron{"%KOR%", "KOR", true}, CasoPatron{"%KOR%", "ZEVKO", false},
                      CasoPatron{"%", "", true}, CasoPatron{"ZEV_OR", "ZEVKOR", true},
                      CasoPatron{"ZEV_OR", "ZEVKKOR", false}, CasoPatron{"A%B%C", "AxxBxxBC", true},
                      CasoPatron{"A%B%C", "AxxBxxCx", false}, CasoPatron{"abc", "ABC", true}));

struct CasoLinea {
  const char* linea;
  std::vector<std::string> argv;
};

class LineaDeComando : public ::testing::TestWithParam<CasoLinea> {};

TEST_P(LineaDeComando, SeparaSinShell) {
  EXPECT_EQ(LineaComando::argumentos(GetParam().linea), GetParam().argv);
}

// Spaces and tabs separate, and runs of them count once. Quotes group and are dropped, so "" still
// yields an empty argument. Characters such as ; | > and backquotes come out as ordinary text,
// since no shell reads the line.
INSTANTIATE_TEST_SUITE_P(
    Casos, LineaDeComando,
    ::testing::Values(
        CasoLinea{"/bin/Tramex", {"/bin/Tramex"}},
        CasoLinea{"\"/opt/a b/Tramex\" ZEVKOR -x", {"/opt/a b/Tramex", "ZEVKOR", "-x"}},
        CasoLinea{"  /bin/x   a\tb  ", {"/bin/x", "a", "b"}},
        CasoLinea{"/bin/x \"\" $(rm -rf /) ; `id` | >f", {"/bin/x", "", "$(rm", "-rf", "/)", ";", "`id`", "|", ">f"}},
        CasoLinea{"", {}}));

TEST(LineaDeComando, RutaConBlancosSinComillasQueExiste) {
  scm_prueba::CarpetaTemporal dir;
  std::string prog = dir.ruta() + "/mi programa";
  // The file must exist before the parse: an unquoted path with a blank stays one argument because
  // it names a real file. The temporary stream closes at the end of this statement.
  std::ofstream(prog) << "x";
  EXPECT_EQ(LineaComando::argumentos(prog), std::vector<std::string>{prog});
  EXPECT_EQ(LineaComando::programa("\"" + prog + "\" arg"), prog);
}

TEST(CampoCsv, ComillasFueraYSeparadorNeutralizado) {
  EXPECT_EQ(ComandosZevsc::campo_csv("\"/opt/x\" a"), "/opt/x a");
  // ';' separates the fields of a row, so inside a value it becomes ','; otherwise one value would
  // shift the columns after it.
  EXPECT_EQ(ComandosZevsc::campo_csv("a;b"), "a,b");
  EXPECT_EQ(ComandosZevsc::campo_csv("normal"), "normal");
}
