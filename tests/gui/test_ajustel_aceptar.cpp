// "Aceptar" end to end: real agent instances registered in a temporary
// service registry, the real zevsc for the listing and the commands.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTableWidget>

#include "gui/ayuda_gui.h"
#include "gui/comun/texto_version.h"
#include "gui/ventana_prueba.h"
#include "platform/service/embebido/registro_servicios.h"
#include "scm/ayuda_scm.h"

namespace {

using gui_prueba::Carpeta;
using gui_prueba::escribe_bytes;
using gui_prueba::kAmbientes;
using gui_prueba::kCfgAgente;
using gui_prueba::lee_bytes;
using gui_prueba::zevsc;

// The editor window over the two registered services.
class Aceptar : public gui_prueba::VentanaSobre<gui_prueba::ConServicios> {
 protected:
  // True when the trace holds the lines in this order.
  bool en_orden(const QStringList& lineas) const {
    const QString log = log_cfg();
    int desde = 0;
    for (const QString& l : lineas) {
      const int i = log.indexOf("=>" + l + "\n", desde);
      if (i < 0) {
        ADD_FAILURE() << "missing: " << l.toStdString() << "\n" << log.toStdString();
        return false;
      }
      desde = i;
    }
    return true;
  }
};

TEST_F(Aceptar, ActuaSoloSobreElServicioDeSuCarpeta) {
  const ZEV::RegistroServicio a0 = lee("ZEVKOR_X"), b0 = lee("ZEVKOR_A");
  ASSERT_GT(a0.pid, 0);
  TActualizarCfgF& f = arranca();
  ASSERT_EQ(f.ItemIndex(), 0);  // the configuration is the "Prod" preset
  opera({"pulsa:Aceptar", "texto:Agente \"A\"; uno"});

  const ZEV::RegistroServicio a = lee("ZEVKOR_X"), b = lee("ZEVKOR_A");
  EXPECT_EQ(a.acciones.periodo_reset_s, 86400);
  EXPECT_EQ(a.acciones.retardos_ms, (std::vector<int>{1000, 1000, 1000}));
  EXPECT_EQ(a.nombre_visible, "Agente A uno");
  EXPECT_EQ(a.descripcion, "Agente A uno");
  EXPECT_EQ(a.estado, ZEV::SERVICIO_EJECUTANDO);
  EXPECT_GT(a.pid, 0);
  EXPECT_NE(a.pid, a0.pid);  // stopped and started again
  // The other instance is left alone.
  EXPECT_TRUE(b.acciones.retardos_ms.empty());
  EXPECT_EQ(b.pid, b0.pid);
  EXPECT_EQ(b.nombre_visible, b0.nombre_visible);

  // Saved, after a backup copy of what was there.
  ASSERT_EQ(respaldos().size(), 1);
  EXPECT_EQ(lee_bytes(inst.archivo(respaldos().first())), kCfgAgente);
  // Only DEBUG changed in place (10 is below the editor's minimum); the
  // keys that were missing follow the last key.
  const QByteArray version = texto_version(inst.archivo("Ajustel")).version_producto.toUtf8();
  ASSERT_FALSE(version.isEmpty());
  EXPECT_EQ(lee_bytes(inst.archivo("ZEVKOR.cfg")),
            QByteArray(kCfgAgente).replace("DEBUG=10\n", "DEBUG=200\n") + "CFGVER=" + version +
                "\nTEST=1\nIP_ZEV_3=10.0.0.1\nIPSOURCE_1=127.0.0.1\n");
  EXPECT_FALSE(f.isVisible());
  EXPECT_FALSE(f.modificado());
  EXPECT_FALSE(QFile::exists(inst.archivo("script.sh")));
  EXPECT_TRUE(QFile::exists(inst.archivo("output.csv")));
  // A preset was selected: no new preset offered.
  EXPECT_TRUE(dialogos.registro().filter("Nuevo ambiente").isEmpty());
  EXPECT_EQ(dialogos.mensajes(), QStringList());

  QTableWidget* sg1 = hijo<QTableWidget>("SG1");
  EXPECT_EQ(sg1->rowCount(), 3);
  EXPECT_TRUE(en_orden({"Aguarde . . .", "Armando PS 1", "Ejecuta PS", "CargarGrilla, comando OK (3, 5)",
                        "Finally ...", "Liberando ...", otra.bin() + "/<=>" + inst.bin() + "/",
                        inst.bin() + "/<=>" + inst.bin() + "/", "Modificando propiedades del restart",
                        "Deteniendo stop ZEVKOR_X", "Nueva descripción => Agente \"A\"; uno",
                        "Actualizando alias [Agente A uno]", "Iniciando start ZEVKOR_X"}));
}

TEST_F(Aceptar, InstaladorSoloPoliticaYGuardado) {
  const ZEV::RegistroServicio a0 = lee("ZEVKOR_X");
  arranca({"instalador"});
  opera({"pulsa:Aceptar"});
  const ZEV::RegistroServicio a = lee("ZEVKOR_X");
  EXPECT_EQ(a.acciones.retardos_ms, (std::vector<int>{1000, 1000, 1000}));
  EXPECT_EQ(a.pid, a0.pid);  // neither stopped nor started
  EXPECT_EQ(a.nombre_visible, a0.nombre_visible);
  EXPECT_TRUE(dialogos.registro().filter("entrada|").isEmpty());
  EXPECT_EQ(respaldos().size(), 1);
  EXPECT_TRUE(lee_bytes(inst.archivo("ZEVKOR.cfg")).contains("\nCFGVER="));
  EXPECT_FALSE(log_cfg().contains("Deteniendo stop"));
  EXPECT_FALSE(log_cfg().contains("Iniciando start"));
}

TEST_F(Aceptar, ArranqueQueFallaSeInformaYLaConfiguracionQuedaGuardada) {
  // Disabled: the stop works, the start is refused by the service manager.
  ASSERT_EQ(zevsc({"config", "ZEVKOR_X", "start=", "disabled"}).estado, 0);
  arranca();
  opera({"pulsa:Aceptar", "cancelar"});  // the description box: the alias stays
  EXPECT_EQ(dialogos.mensajes(), QStringList{"ERROR iniciando el servicio => ZEVKOR_X"});
  EXPECT_TRUE(log_cfg().contains("=>ERROR iniciando el servicio => ZEVKOR_X\n"));
  const ZEV::RegistroServicio a = lee("ZEVKOR_X");
  EXPECT_EQ(a.pid, 0);
  EXPECT_EQ(a.nombre_visible, "ZEVKOR_X");  // cancelled: renamed to the same alias
  EXPECT_TRUE(log_cfg().contains("=>Actualizando alias [ZEVKOR_X]\n"));
  EXPECT_EQ(respaldos().size(), 1);
}

TEST_F(Aceptar, ServicioDetenidoNoSeDetieneYSeArranca) {
  ASSERT_EQ(zevsc({"stop", "ZEVKOR_X"}).estado, 0);
  arranca();
  opera({"pulsa:Aceptar", "texto:A"});
  EXPECT_EQ(dialogos.mensajes(), QStringList());
  const ZEV::RegistroServicio a = lee("ZEVKOR_X");
  EXPECT_EQ(a.estado, ZEV::SERVICIO_EJECUTANDO);
  EXPECT_EQ(a.nombre_visible, "A");
}

TEST_F(Aceptar, SinListadoTerminaSinGuardar) {
  // A registry path that is a file: the listing tool fails.
  const QString archivo = inst.raiz.filePath("no-registry");
  escribe_bytes(archivo, "x");
  TActualizarCfgF& f = arranca();
  ::setenv("ZEVSCM_DIR", archivo.toUtf8().constData(), 1);
  opera({"pulsa:Aceptar"});
  ::setenv("ZEVSCM_DIR", registro.ruta().c_str(), 1);
  EXPECT_EQ(dialogos.mensajes(), QStringList{"ERROR buscando instalaciones previas.\r\nPor favor, avise a sistemas"});
  EXPECT_TRUE(f.terminado());
  EXPECT_FALSE(f.isVisible());
  EXPECT_TRUE(respaldos().isEmpty());
  EXPECT_EQ(lee_bytes(inst.archivo("ZEVKOR.cfg")), kCfgAgente);
  EXPECT_FALSE(QFile::exists(inst.archivo("script.sh")));
}

TEST_F(Aceptar, SinFilaPropiaGuardaYOfreceElAmbienteNuevo) {
  // The editor in a third folder: no service of its own.
  Carpeta tercera;
  escribe_bytes(tercera.archivo("ZEVKOR.cfg"), "[ZEVKOR]\nIP_ZEV_1=10.7.0.1\nIP_ZEV_2=10.7.0.2\n"
                                               "PORTTARGET_1=7001\nPORTTARGET_2=7002\nPORTTARGET_3=7003\n");
  escribe_bytes(tercera.archivo("Ambientes.cfg"), kAmbientes);
  ASSERT_TRUE(QDir::setCurrent(tercera.bin()));
  ASSERT_EQ(arranca().ItemIndex(), 1);  // "Otro"
  opera({"pulsa:Aceptar", "texto:Prod"});
  EXPECT_EQ(dialogos.mensajes(), QStringList{"Ambiente existente"});
  EXPECT_TRUE(lee_bytes("ZEVKOR.cfg").contains("\nIP_ZEV_3=10.7.0.1\n"));
  EXPECT_EQ(lee_bytes("Ambientes.cfg"), kAmbientes);
  EXPECT_FALSE(QString::fromUtf8(lee_bytes("Log.cfg")).contains("Modificando propiedades del restart"));
  EXPECT_TRUE(lee("ZEVKOR_X").acciones.retardos_ms.empty());

  // A name that would split into two presets is refused.
  ventana.reset();
  arranca();
  opera({"pulsa:Aceptar", "texto:Uno,Dos"});
  EXPECT_EQ(dialogos.mensajes().last(), "Uno,Dos no es un nombre de ambiente válido (sin \",\", \"[\" ni \"]\")");
  EXPECT_EQ(lee_bytes("Ambientes.cfg"), kAmbientes);

  // Again with a new name: the preset is added.
  ventana.reset();
  arranca();
  opera({"pulsa:Aceptar", "texto:Lab"});
  EXPECT_EQ(lee_bytes("Ambientes.cfg"),
            QByteArray(kAmbientes).replace("LISTA=Prod", "LISTA=Prod,Lab") +
                "\r\n[Lab]\r\nIPS=10.7.0.1,10.7.0.2\r\nPORTS=7001,7002,7003\r\n");
  EXPECT_TRUE(QString::fromUtf8(lee_bytes("Log.cfg")).contains("=>CreAmbiente [Lab;10.7.0.1,10.7.0.2;7001,7002,7003]\n"));
}

}  // namespace

namespace {

// The program itself, started as another program starts it: in the
// instance's bin folder, driven by a script file named in the environment.
TEST_F(Aceptar, ProgramaGuiadoPorArchivoDeRespuestas) {
  const QString guion = inst.raiz.filePath("respuestas");
  escribe_bytes(guion, "pulsa:Aceptar\ntexto:Desde el instalador\n");
  const ZEV::RegistroServicio x0 = lee("ZEVKOR_X");
  ::setenv("ZEV_DIALOGOS_GUION", guion.toUtf8().constData(), 1);
  const scm_prueba::Resultado r = scm_prueba::ejecuta({inst.archivo("Ajustel").toStdString()});
  ::unsetenv("ZEV_DIALOGOS_GUION");
  EXPECT_EQ(r.estado, 0) << r.error;
  const ZEV::RegistroServicio x = lee("ZEVKOR_X");
  EXPECT_EQ(x.nombre_visible, "Desde el instalador");
  EXPECT_NE(x.pid, x0.pid);
  EXPECT_EQ(x.estado, ZEV::SERVICIO_EJECUTANDO);
  EXPECT_EQ(respaldos().size(), 1);
  EXPECT_EQ(QString::fromUtf8(lee_bytes(guion + ".log")),
            "pulsa|Aceptar\nentrada|Descripción|Ingrese una descripción del servicio|texto:Desde el instalador\n");
}

}  // namespace

namespace {

// A stored debug level outside the editor's range (200 to 999) is shown
// whole, its hint says so, and it goes back to the file unchanged unless
// the operator types another one (which must then be in range).
class NivelGuardado : public gui_prueba::Ventana, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    previo_path_ = qgetenv("PATH");
    ::setenv("PATH", (QFileInfo(ZEVSC_BIN).absolutePath().toUtf8() + ":" + previo_path_).constData(), 1);
    gui_prueba::Ventana::SetUp();
    escribe_bytes(inst.archivo("ZEVKOR.cfg"), cfg());
    escribe_bytes(inst.archivo("Ambientes.cfg"), kAmbientes);
  }
  void TearDown() override {
    gui_prueba::Ventana::TearDown();
    ::setenv("PATH", previo_path_.constData(), 1);
  }
  QByteArray cfg() const { return "[ZEVKOR]\nDEBUG=" + QByteArray(GetParam()) + "\nPORTSOURCE_1=5001\n"; }
  QByteArray guardado() const {
    const QByteArray t = lee_bytes(inst.archivo("ZEVKOR.cfg"));
    const int i = t.indexOf("DEBUG=");
    return i < 0 ? QByteArray() : t.mid(i + 6, t.indexOf('\n', i) - i - 6);
  }

  scm_prueba::CarpetaTemporal registro;  // no service: "Aceptar" only saves
  QByteArray previo_path_;
};

TEST_P(NivelGuardado, SeMuestraEnteroYSeConservaSinTocarlo) {
  TActualizarCfgF& f = arranca();
  QLineEdit* debug = hijo<QLineEdit>("MEDebug");
  EXPECT_EQ(debug->text(), GetParam());
  EXPECT_TRUE(debug->toolTip().contains(QString("El nivel guardado ") + GetParam() +
                                        " está fuera del rango del editor (de 200 a 999)"))
      << debug->toolTip().toStdString();
  opera({"pulsa:Aceptar"});
  EXPECT_FALSE(f.isVisible());
  EXPECT_EQ(guardado(), GetParam());
  EXPECT_EQ(dialogos.mensajes(), QStringList());
  ASSERT_EQ(QDir(inst.bin()).entryList({"ZEVKOR.cfg_*"}).size(), 1);
  EXPECT_EQ(lee_bytes(inst.archivo(QDir(inst.bin()).entryList({"ZEVKOR.cfg_*"}).first())), cfg());
}

TEST_P(NivelGuardado, OtroNivelTecleadoDebeEstarEnRango) {
  arranca();
  // Typed again, the stored value is refused like any value out of range.
  opera({QString("teclea:MEDebug=") + GetParam()});
  ASSERT_EQ(dialogos.mensajes().size(), 1);
  EXPECT_EQ(dialogos.mensajes()[0],
            QString(GetParam()) + " el nivel debe ser mayor o igual que 200 y menor que 1.000");
  // A level in range: the field takes its usual three digits and hint.
  opera({"teclea:MEDebug=400", "pulsa:Aceptar"});
  QLineEdit* debug = hijo<QLineEdit>("MEDebug");
  EXPECT_EQ(debug->inputMask(), "000");
  EXPECT_EQ(debug->toolTip(), TActualizarCfgF::kAyudaDebug);
  EXPECT_EQ(guardado(), "400");
}

INSTANTIATE_TEST_SUITE_P(FueraDeRango, NivelGuardado, ::testing::Values("1500", "99999", "1000"));

// In range, the field and its hint are the usual ones and the level is kept.
TEST_F(Aceptar, NivelEnRangoSinCambios) {
  QByteArray cfg = kCfgAgente;
  escribe_bytes(inst.archivo("ZEVKOR.cfg"), cfg.replace("DEBUG=10", "DEBUG=350"));
  arranca({"instalador"});
  EXPECT_EQ(hijo<QLineEdit>("MEDebug")->inputMask(), "000");
  EXPECT_EQ(hijo<QLineEdit>("MEDebug")->toolTip(), TActualizarCfgF::kAyudaDebug);
  opera({"pulsa:Aceptar"});
  EXPECT_TRUE(lee_bytes(inst.archivo("ZEVKOR.cfg")).contains("\nDEBUG=350\n"));
}

}  // namespace
