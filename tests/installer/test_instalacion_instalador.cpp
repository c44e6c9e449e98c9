// New instances, updates and configuration through the installer, end to
// end with the real editor in installer mode (it presses its own "Aceptar"
// from the scripted answers the installer hands it).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>

#include "ayuda_instalador.h"

using instalador_prueba::escribe;
using instalador_prueba::lee;
using Maquina = instalador_prueba::MaquinaVentana;
using instalador_prueba::opera;

namespace {

void politica_de_reinicio_puesta(const Maquina& m, const QString& nombre) {
  int reset = 0;
  std::vector<int> retardos;
  ASSERT_TRUE(m.politica_reinicio(nombre, reset, retardos));
  EXPECT_EQ(reset, 86400);
  EXPECT_EQ(retardos, (std::vector<int>{1000, 1000, 1000}));
}

// On an empty machine the listing offers a new instance: srvcZEVKOR_00,
// registered by the agent, configured by the editor in installer mode,
// given its restart policy, started and named.
TEST(InstalacionNueva, PrimeraInstanciaRegistradaConfiguradaYActiva) {
  Maquina m;
  const QString raiz = m.raiz() + "/nueva";
  auto v = m.ventana({"si", "carpeta:" + raiz, "si", "texto:Mesa central"});
  v->FormActivate();
  ASSERT_FALSE(v->terminado()) << m.textos().toStdString();
  EXPECT_FALSE(v->ocupado());

  const QStringList fila = m.fila("srvcZEVKOR_00");
  ASSERT_EQ(fila.size(), 5) << m.textos().toStdString();
  EXPECT_EQ(fila[1], "Mesa central");
  EXPECT_EQ(fila[2], raiz + "/bin/Tramex");
  EXPECT_EQ(fila[3], "1.0.0.0");
  EXPECT_GT(fila[4].toLong(), 0);
  politica_de_reinicio_puesta(m, "srvcZEVKOR_00");
  EXPECT_TRUE(Maquina::espera([&] { return QFileInfo(raiz + "/log/ZEVKOR.log").size() > 0; }, 20000));

  // The instance's files: programs, the model configuration (saved by the
  // editor after its dated copy), the identity; not the installer's trace.
  for (const char* f : {"/bin/Tramex", "/bin/Ajustel", "/bin/zevsc", "/bin/Ambientes.cfg", "/bin/ZEVKOR.cfg"})
    EXPECT_TRUE(QFileInfo::exists(raiz + f)) << f;
  EXPECT_FALSE(QFileInfo::exists(raiz + "/bin/Log.ins"));
  EXPECT_TRUE(QFileInfo(raiz + "/tmp").isDir());
  EXPECT_EQ(lee(raiz + "/KOR.id"), "0000003333\n");
  EXPECT_EQ(QDir(raiz + "/bin").entryList({"ZEVKOR.cfg_*"}).size(), 1);
  EXPECT_TRUE(lee(raiz + "/bin/Log.cfg").contains("=>Instalador= -1\n"));
  EXPECT_TRUE(lee(m.raiz() + "/guion_ajustel.log").contains("pulsa|Aceptar"));
  EXPECT_TRUE(lee(raiz + "/log/Tramex.out").contains("va al insert"));

  const QString t = m.textos();
  for (const QString& paso : QStringList
       {"\n### INICIO: Nuevo \n", "\nCreando directorio destino => " + raiz + "\n",
        "\nRow= 1, RowCount=2, Alias=Servicio ZEV KOR 00\n", "\nA SG1DblClick => Servicio ZEV KOR 00\n",
        "\n### INICIO: Instalación \n", "\nGenerando => " + raiz + "/KOR.id\nCopiados \n",
        "\nRegistrando servicio => " + raiz + "/bin/Tramex[srvcZEVKOR_00 -i2 > " + raiz + "/log/Tramex.out 2>&1]\n",
        "\nEjecutando el configurador => " + m.distribucion() + "/Ajustel, " + raiz + "/bin/\n",
        "\n  Result=0, rc=0, ley=", "\nConfigurando restart del servicio.\nRestart del servicio, configurado.\n",
        "\nActivando el servicio (start).\n", "\nHecho!!!\n", "\nNueva descripción => Mesa central\n",
        "\n### FIN: Nuevo \n"}) {
    EXPECT_TRUE(t.contains(paso)) << paso.toStdString();
  }
  EXPECT_TRUE(m.guion().mensajes().isEmpty()) << m.guion().mensajes().join('|').toStdString();
}

TEST(InstalacionNueva, CarpetaCanceladaNoDejaNada) {
  Maquina m;
  auto v = m.ventana({"si", "cancelar", "no"});
  v->FormActivate();
  EXPECT_TRUE(v->terminado());  // still nothing installed
  EXPECT_TRUE(m.textos().contains("\nERROR: Selecccionando directorio.\n### Salida: Nuevo \n"));
  EXPECT_TRUE(m.fila("srvcZEVKOR_00").isEmpty());
}

// A folder somebody else can change, or a link, is refused when it is
// picked, with the reason; nothing is made in it and nothing registered.
struct CasoCarpeta {
  const char* caso;
  const char* elegida;  // under the test's root
  std::function<void(const QString& raiz)> prepara;
  const char* motivo;
};

void PrintTo(const CasoCarpeta& c, std::ostream* os) { *os << c.caso; }

class CarpetaInsegura : public ::testing::TestWithParam<CasoCarpeta> {};

TEST_P(CarpetaInsegura, SeRechazaAlElegirlaYNoSeCreaNada) {
  const CasoCarpeta& c = GetParam();
  Maquina m;
  c.prepara(m.raiz());
  const QString elegida = c.elegida[0] == '/' ? QString(c.elegida) : m.raiz() + "/" + c.elegida;
  auto v = m.ventana({"si", "carpeta:" + elegida, "no"});
  v->FormActivate();
  const QString motivo = c.motivo[0] == '/' ? QString(c.motivo) : m.raiz() + "/" + c.motivo;
  const QString esperado = "ERROR: directorio destino no seguro => " + elegida + ", " + motivo;
  EXPECT_TRUE(m.guion().mensajes().join('|').contains(esperado)) << m.guion().mensajes().join('|').toStdString();
  EXPECT_FALSE(QFileInfo::exists(elegida + "/bin"));
  EXPECT_TRUE(m.fila("srvcZEVKOR_00").isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    Casos, CarpetaInsegura,
    ::testing::Values(
        CasoCarpeta{"EscribibleParaElGrupo", "grupo",
                    [](const QString& r) {
                      QDir(r).mkdir("grupo");
                      ::chmod((r + "/grupo").toUtf8().constData(), 0775);
                    },
                    "grupo is writable by its group (mode 0775)"},
        CasoCarpeta{"Enlace", "enlace",
                    [](const QString& r) {
                      QDir(r).mkdir("real");
                      QFile::link(r + "/real", r + "/enlace");
                    },
                    "enlace is a symbolic link"},
        CasoCarpeta{"NuevaBajoUnaCarpetaMundial", "publica/kor",
                    [](const QString& r) {
                      QDir(r).mkdir("publica");
                      ::chmod((r + "/publica").toUtf8().constData(), 01777);
                    },
                    "publica is writable by others (mode 1777)"},
        CasoCarpeta{"DelSistema", "/usr/local/kor", [](const QString&) {}, "/usr/local/kor is a system folder"},
        CasoCarpeta{"DeOtroUsuario", "ajena",
                    [](const QString& r) {
                      QDir(r).mkdir("ajena");
                      EXPECT_EQ(::chown((r + "/ajena").toUtf8().constData(), 65534, 65534), 0);
                    },
                    "ajena is owned by uid 65534, not by root"}),
    [](const ::testing::TestParamInfo<CasoCarpeta>& i) { return std::string(i.param.caso); });

using ConInstancias = instalador_prueba::DosInstancias;

TEST_F(ConInstancias, NuevaInstanciaTomaElNumeroSiguiente) {
  auto v = ventana({});
  opera(*v, {"pulsa:BtNuevo", "si", "carpeta:" + m.raiz() + "/kor04", "no", "texto:Cuarta"});
  const QStringList fila = m.fila("srvcZEVKOR_04");
  ASSERT_EQ(fila.size(), 5) << m.textos().toStdString();
  EXPECT_EQ(fila[1], "Cuarta");
  EXPECT_EQ(fila[4], "0");  // not started: the start question was answered No
  politica_de_reinicio_puesta(m, "srvcZEVKOR_04");
  EXPECT_FALSE(v->ocupado());
}

// An update stops the service, replaces the programs, keeps the instance's
// configuration and identity, and starts it again.
TEST_F(ConInstancias, ActualizarConservaConfiguracionEIdentidad) {
  QByteArray cfg = lee(raiz03 + "/bin/ZEVKOR.cfg");
  cfg.replace("DEBUG=200", "DEBUG=350");
  escribe(raiz03 + "/bin/ZEVKOR.cfg", cfg);
  escribe(raiz03 + "/KOR.id", "0000123456");
  auto v = ventana({});
  opera(*v, {"fila:srvcZEVKOR_03", "accion:PUM1MAct", "si", "si"});
  EXPECT_FALSE(v->ocupado());
  EXPECT_GT(m.proceso("srvcZEVKOR_03"), 0) << m.textos().toStdString();
  EXPECT_EQ(lee(raiz03 + "/KOR.id"), "0000123456");
  EXPECT_TRUE(lee(raiz03 + "/bin/ZEVKOR.cfg").contains("DEBUG=350"));
  EXPECT_EQ(lee(raiz03 + "/bin/Ajustel"), lee(m.distribucion() + "/Ajustel"));
  const QString t = m.textos();
  EXPECT_TRUE(t.contains("\n### INICIO: Actualización \n")) << t.toStdString();
  EXPECT_TRUE(t.contains("\nA detener el servicio ("));
  EXPECT_TRUE(t.contains("\nServicio detenido.\nCopiando [" + m.distribucion() + "] a [" + raiz03 + "/bin/] ...\n"));
  EXPECT_FALSE(t.contains("Generando"));
  EXPECT_TRUE(t.contains("\nHecho!!!\n"));
  EXPECT_EQ(m.proceso("srvcZEVKOR_00"), 0);  // the other one untouched
}

TEST_F(ConInstancias, ActualizacionCancelada) {
  auto v = ventana({});
  const long antes = m.proceso("srvcZEVKOR_03");
  // The double-click on the row is the same update.
  opera(*v, {"fila:srvcZEVKOR_03", "doble:SG1", "no"});
  EXPECT_EQ(m.proceso("srvcZEVKOR_03"), antes);
  EXPECT_TRUE(m.textos().contains("\nDesbloqueado.\nActualización cancelada \n"));
  EXPECT_FALSE(v->ocupado());
}

// Configurar stops the running service on Yes, runs the editor and starts it again.
TEST_F(ConInstancias, ConfigurarDetieneEditaYActiva) {
  auto v = ventana({});
  const long antes = m.proceso("srvcZEVKOR_03");
  opera(*v, {"fila:srvcZEVKOR_03", "accion:PUM1Conf", "si"});
  const long despues = m.proceso("srvcZEVKOR_03");
  EXPECT_GT(despues, 0);
  EXPECT_NE(despues, antes);
  EXPECT_EQ(QDir(raiz03 + "/bin").entryList({"ZEVKOR.cfg_*"}).size(), 1);
  politica_de_reinicio_puesta(m, "srvcZEVKOR_03");
  const QString t = m.textos();
  EXPECT_TRUE(t.contains("\n### INICIO: Configurar ")) << t.toStdString();
  EXPECT_TRUE(t.contains("\nEsperando que el servicio se cargue.\n") || t.contains("\nActivando el servicio (start).\n"));
  EXPECT_TRUE(t.contains("\n### FIN: Configurar \n"));
}

// An editor that fails (here: a configuration without its section) leaves
// the service stopped and without a new restart policy.
TEST_F(ConInstancias, EditorFallidoNoActivaNiConfiguraReinicio) {
  escribe(raiz00 + "/bin/ZEVKOR.cfg", "[OTRA]\nX=1\n");
  auto v = ventana({});
  opera(*v, {"fila:srvcZEVKOR_00", "accion:PUM1Conf"});
  EXPECT_EQ(m.proceso("srvcZEVKOR_00"), 0);
  int reset = 0;
  std::vector<int> retardos;
  ASSERT_TRUE(m.politica_reinicio("srvcZEVKOR_00", reset, retardos));
  EXPECT_TRUE(retardos.empty());
  ASSERT_FALSE(m.guion().mensajes().isEmpty());
  EXPECT_EQ(m.guion().mensajes().last(), "ERROR: 1, configurando el servicio");
  EXPECT_FALSE(v->ocupado());
}

}  // namespace
