// The editor window on the offscreen platform, with scripted dialogs: its
// components, start-up, keys, checks and closing, and "Aceptar" end to end
// against real agent instances registered in a temporary service registry.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>

#include "editor/ActualizarCfgU.h"
#include "editor/FPausa.h"
#include "gui/ayuda_gui.h"
#include "gui/ventana_prueba.h"
#include "platform/service/embebido/registro_servicios.h"
#include "scm/ayuda_scm.h"

namespace {

using gui_prueba::escribe_bytes;
using gui_prueba::lee_bytes;
using gui_prueba::Ventana;

// The blank before Test has to be trimmed for its section to be found. The two presets differ in
// every address and port, so a configuration can match at most one of them.
const char* const kAmbientes =
    "[AMBIENTES]\r\nLISTA=Prod, Test\r\n"
    "[Prod]\r\nIPS=10.0.0.1,10.0.0.2\r\nPORTS=2001,2002,2003\r\n"
    "[Test]\r\nIPS=10.1.0.1,10.1.0.2\r\nPORTS=3001,3002,3003\r\n";

// ---- components ----------------------------------------------------------------------

struct CasoCampo {
  const char* nombre;
  const char* mascara;
  int largo;
  bool solo_lectura;
  bool tabulable;
  const char* ayuda;
  const char* indicacion;
};

const CasoCampo kCampos[] = {
    {"MEIP1", "000.000.000.000", 15, true, false, "1era. dirección IP hacia Orvane", "Primera IP de ZEV"},
    {"MEIP2", "000.000.000.000", 15, true, false, "2da. dirección IP hacia el Orvane", "Primera IP de ZEV"},
    {"MEPort1", "000000", 6, true, false, "Ingrese el puerto remoto del servicio principal o directa",
     "Puerto ZEV de directa o principal"},
    {"MEPort2", "000000", 6, true, false, "Ingrese el puerto remoto del servicio de recupero", ""},
    {"MEPort3", "000000", 6, true, false, "Ingrese el puerto remoto del servicio de refresh o broadcast", ""},
    {"MEIPS1", "000.000.000.000", 15, false, true, "Dirección IP local donde escuchar al MC", "Dirección IP local"},
    {"MEPortS1", "000000", 6, false, true, "Ingrese el puerto local de directa", "Puerto local de directa o principal"},
    {"MEPortS2", "000000", 6, false, true, "Ingrese el puerto local de recupero", "Puerto local de recupero o refresh"},
    {"MEPortS3", "000000", 6, false, true, "Ingrese el puerto local de refresh", "Puerto local de broadcast o refresh"},
    {"MEDebug", "000", 3, false, true, "Ingrese el nivel de debug. Sólo modifique esto si se lo solicita Orvane",
     "Nivel de debug"},
    {"MEInactividad", "0", 1, false, true,
     "Indique si probar inactividad.  Sólo modifique esto si se lo solicita Orvane.", ""},
};

class Campos : public Ventana, public ::testing::WithParamInterface<CasoCampo> {};

// Stops after crea(), without the FormCreate() call that the start-up tests make, so it sees the
// fields before any preset is applied. That is why the central fields are read-only and out of the
// tab order here, while selecting "Otro" later makes them editable.
TEST_P(Campos, MascaraLargoAyudaYTabulacion) {
  crea();
  const CasoCampo& c = GetParam();
  QLineEdit* e = hijo<QLineEdit>(c.nombre);
  ASSERT_NE(e, nullptr);
  EXPECT_EQ(e->inputMask(), QString::fromUtf8(c.mascara));  // blank: a space, Qt's default
  // With a mask set, QLineEdit takes its maximum length from it: four groups of three digits and
  // three dots make 15.
  EXPECT_EQ(e->maxLength(), c.largo);
  EXPECT_EQ(e->isReadOnly(), c.solo_lectura);
  EXPECT_EQ(bool(e->focusPolicy() & Qt::TabFocus), c.tabulable);
  EXPECT_EQ(e->toolTip(), QString::fromUtf8(c.ayuda));
  EXPECT_EQ(e->placeholderText(), QString::fromUtf8(c.indicacion));
}

INSTANTIATE_TEST_SUITE_P(Componentes, Campos, ::testing::ValuesIn(kCampos),
                         [](const auto& info) { return std::string(info.param.nombre); });

TEST_F(Ventana, FormularioEtiquetasBotonGrillaYPausa) {
  TActualizarCfgF& f = crea();
  EXPECT_EQ(f.windowTitle(), "ZEVKOR - configuración de IPs y puertos");
  EXPECT_EQ(f.size(), QSize(800, 517));
  EXPECT_TRUE(f.windowFlags() & Qt::WindowStaysOnTopHint);  // while loading
  const std::pair<const char*, const char*> etiquetas[] = {
      {"StaticText5", "Configuración de ZEVKOR"}, {"StaticText1", " IPs centrales"},
      {"StaticText3", "Puertos centrales"},       {"StaticText2", "IP local"},
      {"StaticText4", "Puertos locales"},         {"StaticText6", "Nivel de debug"},
      {"StaticText7", "Test inactividad "}};
  for (const auto& [nombre, texto] : etiquetas) {
    QLabel* l = hijo<QLabel>(nombre);
    ASSERT_NE(l, nullptr);
    EXPECT_EQ(l->text(), QString::fromUtf8(texto));
    EXPECT_TRUE(l->alignment() & Qt::AlignHCenter) << nombre;
    EXPECT_TRUE(l->font().bold()) << nombre;
  }
  EXPECT_TRUE(hijo<QLabel>("StaticText5")->font().italic());
  EXPECT_FALSE(hijo<QLabel>("I1")->pixmap().isNull());
  // displayText() keeps the blanks of the mask, three spaces per group and the dots, 15 characters
  // in all. text() leaves the blanks out and would give just the dots.
  EXPECT_EQ(hijo<QLineEdit>("MEIP1")->displayText(), "   .   .   .   ");  // blanks are spaces

  QGroupBox* rd = hijo<QGroupBox>("RDAmbiente");
  EXPECT_EQ(rd->title(), "Ambiente central");
  EXPECT_EQ(rd->toolTip(), "Elija un ambiente predefinido u \"Otro\", para modificar los valores");
  QCheckBox* directo = hijo<QCheckBox>("Directo");
  EXPECT_EQ(directo->text(), "Directo");
  EXPECT_EQ(directo->toolTip(), "Indica si se conecta directo a los servicios centrales.");
  QPushButton* aceptar = hijo<QPushButton>("Aceptar");
  EXPECT_EQ(aceptar->text(), "Aceptar");
  EXPECT_EQ(aceptar->toolTip(), "Presione este botón para confirmar los cambios");
  EXPECT_FALSE(aceptar->focusPolicy() & Qt::TabFocus);
  QTableWidget* sg1 = hijo<QTableWidget>("SG1");
  // isVisible() is false for any child of a form that is not on screen. isVisibleTo() asks whether
  // the grid would appear along with the form, so it can tell a grid that is itself hidden.
  EXPECT_FALSE(sg1->isVisibleTo(&f));
  EXPECT_FALSE(sg1->isEnabled());
  QStatusBar* sb = hijo<QStatusBar>("SBLog");
  // QRect::bottom() is top + height - 1, so 516 is the last pixel row of a form 517 high: the
  // status bar must end at the lower edge.
  EXPECT_EQ(sb->geometry().bottom(), 516);

  EXPECT_EQ(pausa.size(), QSize(400, 172));
  EXPECT_EQ(pausa.windowTitle(), "Aguarde, por favor ...");
  EXPECT_TRUE(pausa.windowFlags() & Qt::FramelessWindowHint);
  QLabel* l = pausa.findChild<QLabel*>("Label1");
  ASSERT_NE(l, nullptr);
  EXPECT_EQ(l->text(), "Por favor aguarde");
  EXPECT_TRUE(l->alignment() & Qt::AlignCenter);
  EXPECT_TRUE(l->font().bold() && l->font().italic() && l->font().fixedPitch());
}

// ---- start-up ----------------------------------------------------------------------------

TEST_F(Ventana, SinPrivilegiosTerminaAntesDeLeerLosArchivos) {
  escribe_bytes(inst.archivo("ZEVKOR.cfg"), "[ZEVKOR]\nDEBUG=300\n");
  TActualizarCfgF& f = crea({}, false);
  EXPECT_FALSE(f.FormCreate());
  EXPECT_TRUE(f.terminado());
  EXPECT_EQ(dialogos.mensajes(), QStringList{"ERROR debe tener privilegios de administrador"});
  // Loading the presets creates Ambientes.cfg when it is missing, so its absence shows that the
  // start-up stopped before that step.
  EXPECT_FALSE(QFile::exists(inst.archivo("Ambientes.cfg")));
  EXPECT_FALSE(log_cfg().contains("CargaAmbientes"));
  EXPECT_TRUE(log_cfg().contains("=>ERROR debe tener privilegios de administrador\n"));
  EXPECT_FALSE(f.isVisible());
}

TEST_F(Ventana, ConfiguracionIgualAlSegundoAmbiente) {
  escribe_bytes(inst.archivo("Ambientes.cfg"), kAmbientes);
  // The second central port is written 03002 while the preset has 3002. The match must treat them
  // as the same number, and the field still shows the text from the file.
  escribe_bytes(inst.archivo("ZEVKOR.cfg"),
                "[ZEVKOR]\nIP_ZEV_1=10.1.0.1\nIP_ZEV_2=10.1.0.2\nPORTTARGET_1=3001\nPORTTARGET_2=03002\n"
                "PORTTARGET_3=3003\nPORTSOURCE_1=5001\nDEBUG=350\nTEST=0\nROL=MCDIR\n");
  TActualizarCfgF& f = arranca();
  EXPECT_TRUE(f.isVisible());
  EXPECT_FALSE(f.windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_FALSE(pausa.isVisible());
  EXPECT_TRUE(dialogos.mensajes().isEmpty()) << dialogos.mensajes().join('\n').toStdString();
  // The buttons follow the order of LISTA with "Otro" added at the end, so an ItemIndex() of 1
  // means Test.
  const QList<QRadioButton*> items = hijo<QGroupBox>("RDAmbiente")->findChildren<QRadioButton*>();
  QStringList textos;
  for (QRadioButton* b : items) textos << b->text();
  EXPECT_EQ(textos, (QStringList{"Prod", "Test", "Otro"}));
  EXPECT_EQ(f.ItemIndex(), 1);
  EXPECT_TRUE(hijo<QLineEdit>("MEIP1")->isReadOnly());
  EXPECT_EQ(hijo<QLineEdit>("MEPort2")->text(), "03002");
  EXPECT_EQ(hijo<QLineEdit>("MEPortS1")->text(), "5001");
  EXPECT_EQ(hijo<QLineEdit>("MEDebug")->text(), "350");
  EXPECT_EQ(hijo<QLineEdit>("MEInactividad")->text(), "0");
  EXPECT_TRUE(hijo<QCheckBox>("Directo")->isChecked());
  EXPECT_TRUE(f.modificado());
  EXPECT_TRUE(hijo<QPushButton>("Aceptar")->isEnabled());

  // The traces of the start-up, in order.
  const QString log = log_cfg();
  const QStringList esperadas = {"=>Inicia configurador en " + QDir::currentPath() + " => ",
                                 "=>Compañia: QOR Sistemas\nDescripción: ",
                                 "VersiónProducto: ",
                                 "=>Instalador= 0\n",
                                 "=>CargaAmbientes => Ambientes.cfg\n",
                                 "=>Reg: 0, Prod, 10.0.0.1, 10.0.0.2, 2001, 2002, 2003\n",
                                 "=>Reg: 1, Test, 10.1.0.1, 10.1.0.2, 3001, 3002, 3003\n",
                                 "=>Comparando: 10.1.0.1=10.0.0.1, 10.1.0.2=10.0.0.2, 3001=2001, 03002=2002, 3003=2003\n",
                                 "=>Comparando: 10.1.0.1=10.1.0.1, 10.1.0.2=10.1.0.2, 3001=3001, 03002=3002, 3003=3003\n"};
  int desde = 0;
  // Each search starts where the last match ended, so the traces must come in this order, though
  // other text may stand between them. A trace that came too early fails like a missing one. The
  // two Comparando lines show Prod being tried before Test.
  for (const QString& e : esperadas) {
    const int i = log.indexOf(e, desde);
    ASSERT_GE(i, 0) << "missing after " << desde << ": " << e.toStdString() << "\n" << log.toStdString();
    desde = i + int(e.size());
  }
  EXPECT_FALSE(log.contains("ItemIndex="));  // a matched preset is selected, not applied

  // "Otro": the same values, now editable and in the tab order.
  opera({"pulsa:RDAmbiente_2"});
  // The suffix in RDAmbiente_2 is the index of the button. With two presets "Otro" has index 2,
  // the same number as lista.count in the trace below.
  EXPECT_EQ(f.ItemIndex(), 2);
  EXPECT_FALSE(hijo<QLineEdit>("MEIP1")->isReadOnly());
  EXPECT_TRUE(hijo<QLineEdit>("MEPort3")->focusPolicy() & Qt::TabFocus);
  EXPECT_EQ(hijo<QLineEdit>("MEIP2")->text(), "10.1.0.2");
  EXPECT_TRUE(log_cfg().endsWith("=>ItemIndex=2, lista.count=2\n"));
  // Back to "Prod": its values, read-only again.
  opera({"pulsa:RDAmbiente_0"});
  EXPECT_TRUE(hijo<QLineEdit>("MEIP1")->isReadOnly());
  EXPECT_EQ(hijo<QLineEdit>("MEIP1")->text(), "10.0.0.1");
  EXPECT_EQ(hijo<QLineEdit>("MEPort2")->text(), "2002");
}

TEST_F(Ventana, SinAmbientesSoloOtroYCamposEditables) {
  escribe_bytes(inst.archivo("ZEVKOR.cfg"), "[ZEVKOR]\nIPTARGET_1=10.5.5.5\nDEBUG=150\n");
  // There is no Ambientes.cfg yet, so it is created with an empty list and "Otro" becomes item 0.
  // With no preset to match, the central fields are editable and show what ZEVKOR.cfg gives
  // through its fallbacks: IPTARGET_1 for the first IP, and 200 for the stored DEBUG of 150.
  TActualizarCfgF& f = arranca({"instalador"});
  EXPECT_TRUE(f.instalador());
  EXPECT_TRUE(QFile::exists(inst.archivo("Ambientes.cfg")));
  const QList<QRadioButton*> items = hijo<QGroupBox>("RDAmbiente")->findChildren<QRadioButton*>();
  ASSERT_EQ(items.size(), 1);
  EXPECT_EQ(items[0]->text(), "Otro");
  EXPECT_EQ(f.ItemIndex(), 0);
  EXPECT_FALSE(hijo<QLineEdit>("MEIP1")->isReadOnly());
  EXPECT_EQ(hijo<QLineEdit>("MEIP1")->text(), "10.5.5.5");
  EXPECT_EQ(hijo<QLineEdit>("MEDebug")->text(), "200");
  EXPECT_EQ(hijo<QLineEdit>("MEIPS1")->text(), "127.0.0.1");
  // The flag is traced as -1 when the "instalador" argument is given and as 0 in the start-up test
  // that passes no arguments.
  EXPECT_TRUE(log_cfg().contains("=>Instalador= -1\n"));
  EXPECT_TRUE(log_cfg().contains("=>ItemIndex=0, lista.count=0\n"));
}

struct CasoFatal {
  const char* nombre;
  const char* ambientes;  // null: no file
  const char* cfg;        // null: no file
  const char* mensaje;
};

class ArranqueFatal : public Ventana, public ::testing::WithParamInterface<CasoFatal> {};

TEST_P(ArranqueFatal, MensajeYFin) {
  if (GetParam().ambientes) escribe_bytes(inst.archivo("Ambientes.cfg"), GetParam().ambientes);
  if (GetParam().cfg) escribe_bytes(inst.archivo("ZEVKOR.cfg"), GetParam().cfg);
  TActualizarCfgF& f = crea();
  EXPECT_FALSE(f.FormCreate());
  EXPECT_TRUE(f.terminado());
  // The last message is compared, not the whole list: in the rows with no presets file, the
  // warning about the empty list can come before the fatal one.
  EXPECT_EQ(dialogos.mensajes().last(), QString::fromUtf8(GetParam().mensaje));
  EXPECT_TRUE(log_cfg().contains("=>" + QString::fromUtf8(GetParam().mensaje) + "\n"));
  EXPECT_FALSE(f.isVisible());
}

// The first two rows expect the same text, since loading reports a missing file as a missing
// section. AmbienteSinPuertos has an empty [ZEVKOR] section, which is enough to load, so its
// message must come from the presets.
INSTANTIATE_TEST_SUITE_P(
    Casos, ArranqueFatal,
    ::testing::Values(
        CasoFatal{"SinConfiguracion", nullptr, nullptr,
                  "ERROR: ZEVKOR.cfg no existe la secciòn ZEVKOR, el programa terminará"},
        CasoFatal{"SinSeccionZEVKOR", nullptr, "[OTRA]\nDEBUG=1\n",
                  "ERROR: ZEVKOR.cfg no existe la secciòn ZEVKOR, el programa terminará"},
        CasoFatal{"AmbienteSinPuertos", "[AMBIENTES]\nLISTA=A\n[A]\nIPS=1.1.1.1,2.2.2.2\n", "[ZEVKOR]\n",
                  "ERROR: A se requiere la lista de IPs y PORTS, el programa terminará"}),
    [](const auto& info) { return std::string(info.param.nombre); });

// ---- editing, keys, closing ----------------------------------------------------------------

class Edicion : public Ventana {
 protected:
  void SetUp() override {
    Ventana::SetUp();
    // Both files must be in place before arranca() reads them. The central values written here
    // match neither preset, so "Otro" is selected and the central fields start editable.
    escribe_bytes(inst.archivo("Ambientes.cfg"), kAmbientes);
    escribe_bytes(inst.archivo("ZEVKOR.cfg"), "[ZEVKOR]\nIP_ZEV_1=10.9.0.1\nIP_ZEV_2=10.9.0.2\n"
                                              "PORTTARGET_1=4001\nPORTTARGET_2=4002\nPORTTARGET_3=4003\n"
                                              "PORTSOURCE_1=5001\nPORTSOURCE_2=5002\nPORTSOURCE_3=5003\n");
    arranca();
    ventana->activateWindow();
    // Keyboard focus belongs to the active window; without this wait QApplication::focusWidget()
    // could still be null. A failed ASSERT in SetUp() makes GoogleTest skip the test body.
    ASSERT_TRUE(QTest::qWaitForWindowActive(ventana.get()));
  }
};

// Typing into a field and leaving it runs the field's check: a failure
// shows the message and puts the focus back, a success writes the
// normalised value back.
TEST_F(Edicion, ChequeoAlSalirDelCampo) {
  // mensaje is null when the check must pass. queda is the text of the field afterwards with its
  // blanks removed: the refused text as typed, or the normalised value, as when 01024 gives 1024.
  struct Caso { const char* campo; const char* texto; const char* mensaje; const char* queda; };
  const Caso casos[] = {
      {"MEPortS1", "1023", "1023 el puerto debe ser mayor a 1023", "1023"},
      {"MEPortS1", "65536", "65536 el puerto debe ser menor a 65536", "65536"},
      {"MEPortS1", "01024", nullptr, "1024"},
      {"MEIPS1", "010.001.002.003", nullptr, "10.1.2.3"},
      {"MEIPS1", "224.0.0.1", "224.0.0.1 el primer grupo debe ser de 1 to 223", "224.0.0.1"},
      {"MEDebug", "", "\"\" is an invalid integer", ""},
      // three digits: the fourth one does not fit
      {"MEDebug", "1000", "100 el nivel debe ser mayor o igual que 200 y menor que 1.000", "100"},
      {"MEDebug", "350", nullptr, "350"},
      {"MEInactividad", "7", nullptr, "7"},
  };
  for (const Caso& c : casos) {
    QLineEdit* e = hijo<QLineEdit>(c.campo);
    // The record of dialogs grows over all the rows, so each row counts from the size it finds: a
    // refusal must add exactly one message and a passing check none.
    const int antes = int(dialogos.mensajes().size());
    opera({QString("teclea:%1=%2").arg(c.campo, c.texto)});
    if (c.mensaje) {
      ASSERT_EQ(dialogos.mensajes().size(), antes + 1) << c.campo << "=" << c.texto;
      EXPECT_EQ(dialogos.mensajes().last(), c.mensaje);
      EXPECT_EQ(QApplication::focusWidget(), e) << c.texto;  // focus back in the field
      EXPECT_TRUE(dialogos.registro().last().startsWith("mensaje|error|"));
    } else {
      EXPECT_EQ(dialogos.mensajes().size(), antes) << c.campo << "=" << c.texto;
    }
    EXPECT_EQ(e->text().remove(' '), c.queda) << c.campo << "=" << c.texto;
  }
  // Read-only central fields (a preset is not chosen here, "Otro" is; the
  // first preset makes them read-only) take no typing and run no check.
  opera({"pulsa:RDAmbiente_0", "teclea:MEPort1=1"});
  EXPECT_EQ(hijo<QLineEdit>("MEPort1")->text(), "2001");
  EXPECT_TRUE(dialogos.registro().contains("teclea|MEPort1=1"));
  // A field the window does not have is recorded as not found.
  opera({"teclea:MEPort9=1"});
  EXPECT_EQ(dialogos.registro().last(), "teclea|MEPort9=1|no encontrado");

  // Leaving a wrong field for another wrong one: one message each time,
  // the focus back in the field that was left.
  QLineEdit* ip = hijo<QLineEdit>("MEIPS1");
  QLineEdit* d = hijo<QLineEdit>("MEDebug");
  opera({"teclea:MEDebug=300"});
  const int antes = int(dialogos.mensajes().size());
  // Both fields hold wrong text when the focus goes from ip to d. Leaving ip shows its message and
  // sends the focus back, which takes it away from d in turn. The 5 in d must not raise a message
  // at that point, or the two fields could keep passing the focus between them.
  teclea(ip, "300.1.1.1");
  ip->setFocus();
  teclea(d, "5");
  d->setFocus();
  EXPECT_EQ(dialogos.mensajes().size(), antes + 1);
  EXPECT_EQ(dialogos.mensajes().last(), "300.1.1.1 no es una IP válida");
  EXPECT_EQ(QApplication::focusWidget(), ip);
  // A field that was not typed into is not checked when left.
  hijo<QLineEdit>("MEPortS3")->setText("80");
  hijo<QLineEdit>("MEPortS3")->setFocus();
  ip->setFocus();
  EXPECT_EQ(dialogos.mensajes().size(), antes + 1);
}

TEST_F(Edicion, EnterMueveElFocoYEscapePregunta) {
  QLineEdit* ips = hijo<QLineEdit>("MEIPS1");
  ips->setFocus();
  // Return and the keypad's Enter both go forward, MEIPS1 to MEPortS1 to MEPortS2, and Shift with
  // Return goes one field back.
  QTest::keyClick(ips, Qt::Key_Return);
  EXPECT_EQ(QApplication::focusWidget(), hijo<QLineEdit>("MEPortS1"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Enter);
  EXPECT_EQ(QApplication::focusWidget(), hijo<QLineEdit>("MEPortS2"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return, Qt::ShiftModifier);
  EXPECT_EQ(QApplication::focusWidget(), hijo<QLineEdit>("MEPortS1"));

  // Escape right after start-up asks (loading marked the form modified).
  dialogos.agrega("no");
  // The answer has to be queued before the key, because the question is opened and answered inside
  // keyClick().
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_EQ(dialogos.registro().last(), "pregunta|Confirmar|Abandona los cambios|no");
  EXPECT_TRUE(ventana->isVisible());
  dialogos.agrega("si");
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  EXPECT_FALSE(ventana->isVisible());
  EXPECT_FALSE(ventana->modificado());
  // The trace is closed with the window.
  const QByteArray log = lee_bytes(inst.archivo("Log.cfg"));
  opera({"pulsa:RDAmbiente_0"});
  EXPECT_EQ(lee_bytes(inst.archivo("Log.cfg")), log);
}

TEST_F(Edicion, CerrarModificadoPideConfirmacion) {
  // The script gives the step first and its answer next: "no" replies to the question raised by
  // "cierra" and keeps the window open, so the second close can ask again.
  opera({"cierra", "no"});
  EXPECT_TRUE(ventana->isVisible());
  opera({"cierra", "si"});
  EXPECT_FALSE(ventana->isVisible());
  // filter() keeps the entries that contain the text, so the question counts with either answer:
  // once for "no" and once for "si".
  EXPECT_EQ(dialogos.registro().filter("pregunta|Confirmar|Abandona los cambios").size(), 2);
}

TEST_F(Edicion, DobleClicMuestraLaVersion) {
  opera({"doble:ActualizarCfgF"});
  ASSERT_FALSE(dialogos.mensajes().isEmpty());
  EXPECT_EQ(dialogos.mensajes().last(), ventana->version_texto());
  EXPECT_EQ(ventana->version_texto().split('\n').size(), 8);
  EXPECT_TRUE(ventana->version_texto().contains("NombreInterno: Ajustel\n"));
  opera({"doble:I1"});
  // Two messages in all, one per double click. If a double click on I1 were handled by the label
  // and by the form as well, there would be a third; a message left from the start-up would also
  // break the count.
  EXPECT_EQ(dialogos.mensajes().size(), 2);
  EXPECT_EQ(dialogos.mensajes().last(), ventana->version_texto());
}

}  // namespace
