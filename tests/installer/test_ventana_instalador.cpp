// The installer's window end to end on the offscreen platform: scripted
// answers, a private service registry, the real agent and zevsc.
#include <gtest/gtest.h>

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>

#include "ayuda_instalador.h"

using instalador_prueba::DosInstancias;
using Maquina = instalador_prueba::MaquinaVentana;
using instalador_prueba::fila_de;
using instalador_prueba::opera;

namespace {

// The components and popup items with their captions and hints.
TEST(VentanaInstalador, ComponentesConSusTextos) {
  // The script is empty and FormActivate is not called here, so the checks read the components as
  // the window is built, before this test asks for a listing.
  Maquina m;
  auto v = m.ventana({});
  EXPECT_EQ(v->windowTitle(), "FInstalarKORs");
  EXPECT_EQ(v->size(), QSize(1060, 521));
  EXPECT_TRUE(v->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
  EXPECT_EQ(v->findChild<QLabel*>("StaticText1")->text(), "Instalación de ZEVKOR");
  EXPECT_FALSE(v->findChild<QLabel*>("I1")->pixmap().isNull());
  auto* nuevo = v->findChild<QPushButton*>("BtNuevo");
  ASSERT_NE(nuevo, nullptr);
  EXPECT_EQ(nuevo->text(), "Nuevo");
  EXPECT_EQ(nuevo->toolTip(), "Agregar nuevo ...");
  EXPECT_NE(v->findChild<QStatusBar*>("SBLog"), nullptr);
  auto* sdir = v->findChild<QFileDialog*>("SDir1");
  ASSERT_NE(sdir, nullptr);
  EXPECT_EQ(sdir->windowTitle(), "Seleccionar Directorio de destino");
  EXPECT_EQ(sdir->directory().absolutePath(), "/");
  auto* sg1 = v->findChild<QTableWidget*>("SG1");
  ASSERT_NE(sg1, nullptr);
  EXPECT_EQ(sg1->selectionBehavior(), QAbstractItemView::SelectRows);
  EXPECT_TRUE(sg1->font().bold());
  // font() holds the attributes that were requested and QFontInfo those of the font the platform
  // matched. Either one being fixed pitch is enough, since the offscreen platform may have few
  // fonts.
  EXPECT_TRUE(sg1->font().fixedPitch() || QFontInfo(sg1->font()).fixedPitch());

  const struct {
    const char* nombre;
    const char* texto;
    const char* sugerencia;
  } items[] = {{"PUM1MIDet", "Detener", "Detener el servicio seleccionado"},
               {"PUM1MRun", "Activar", ""},
               {"PUM1MRem", "Remover", "Remover el servicio seleccionado"},
               {"PUM1Conf", "Configurar", ""},
               {"PUM1MAct", "Actualizar", "Actualizar servicio"},
               {"CambiarAlias", "CambiarAlias", ""}};
  auto* menu = v->findChild<QMenu*>("PUM1");
  ASSERT_NE(menu, nullptr);
  // The order of the entries is checked too, as the loop compares action i with items[i]. The size
  // is asserted first so that no index runs past the menu's end.
  ASSERT_EQ(menu->actions().size(), 6);
  for (int i = 0; i < 6; ++i) {
    QAction* a = menu->actions()[i];
    EXPECT_EQ(a->objectName(), items[i].nombre);
    EXPECT_EQ(a->text(), items[i].texto);
    // A row with an empty hint is not compared: QAction::toolTip() falls back to the action's text
    // when no hint was set, so it would not come back empty.
    if (*items[i].sugerencia) {
      EXPECT_EQ(a->toolTip(), items[i].sugerencia);
    }
  }
}

TEST(VentanaInstalador, SinPrivilegiosTermina) {
  Maquina m;
  auto guion = std::make_unique<DialogosGuion>();
  // The script is moved into the options and then into the window, so a plain pointer is kept to
  // read its messages afterwards. Use it only while the window lives.
  DialogosGuion* g = guion.get();
  TFMInstalarKOR::Opciones op;
  op.ruta_programa = m.distribucion() + "/Despliex";
  op.dialogos = std::move(guion);
  op.privilegios = [] { return false; };
  TFMInstalarKOR v(std::move(op));
  EXPECT_FALSE(v.FormCreate());
  EXPECT_EQ(g->mensajes(), QStringList{"ERROR debe tener privilegios de administrador"});
  const QString t = m.textos();
  EXPECT_TRUE(t.contains("\nControlando privilegios necesarios.\n")) << t.toStdString();
  EXPECT_TRUE(t.contains("\nERROR debe tener privilegios de administrador\n"));
  // "Carpeta origen" is traced in a normal start, as the next test shows. Its absence proves that
  // FormCreate stopped at the privilege check and did not go on after the message.
  EXPECT_FALSE(t.contains("Carpeta origen"));
}

// Nothing installed: five titled columns, "Encontrados  => 0", the offer of
// a new instance; declined, the program ends.
TEST(VentanaInstalador, SinInstanciasOfreceUnaNuevaYTermina) {
  Maquina m;
  auto v = m.ventana({"no"});
  // The spy has to exist before FormActivate, because the signal is emitted during that call and
  // an earlier emission would not be counted.
  QSignalSpy fin(v.get(), &TFMInstalarKOR::terminar);
  v->FormActivate();
  EXPECT_TRUE(v->terminado());
  ASSERT_EQ(fin.count(), 1);
  EXPECT_EQ(v->SG1->columnCount(), 5);
  // The row count includes one row for the titles, so no instances gives 1 and two instances give
  // 3. The "(1, 5)" expected in the trace below agrees with this one row and five columns.
  EXPECT_EQ(v->SG1->rowCount(), 1);
  QStringList titulos;
  for (int c = 0; c < 5; ++c) titulos << v->SG1->horizontalHeaderItem(c)->text();
  EXPECT_EQ(titulos, (QStringList{"Nombre", "Alias", "Path", "Version", "Proceso"}));
  const QString t = m.textos();
  EXPECT_TRUE(t.contains("\nCarpeta origen => " + m.distribucion() + "\n"));
  EXPECT_TRUE(t.contains("\nCargando grilla, parametro (" + m.distribucion() + "/Despliex).\n"));
  EXPECT_TRUE(t.contains("\nCargarGrilla, comando OK (1, 5)\n"));
  EXPECT_TRUE(t.contains("\nEncontrados  => 0\n"));
  // The whole record is compared, not just searched, so a second question or an error message
  // would fail here. An entry holds the kind, the title, the text and the answer, separated by
  // bars.
  EXPECT_EQ(m.guion().registro(),
            QStringList{"pregunta|Confirmación|Se dará de alta un nuevo servicio, ¿desea continuar?.|no"});
  // the listing's files are gone
  EXPECT_FALSE(QFileInfo::exists(m.distribucion() + "/script.sh"));
  // Both files are absent after a normal listing. The test with five clicks on the title expects
  // the opposite, so the two must be kept in step.
  EXPECT_FALSE(QFileInfo::exists(m.distribucion() + "/output.csv"));
}

// A listing that cannot run ends the program after its message.
TEST(VentanaInstalador, ListadoImposibleTermina) {
  Maquina m;
  // Removing the tool from the distribution folder is not enough by itself: PATH is emptied of
  // real folders too, so that nothing the listing needs can be found there.
  QFile::remove(m.distribucion() + "/zevsc");
  const QByteArray path = qgetenv("PATH");
  qputenv("PATH", "/nonexistent");
  auto v = m.ventana({});
  v->FormActivate();
  // PATH belongs to the whole test process, so it is put back before the checks and later tests
  // find their programs again.
  qputenv("PATH", path);
  EXPECT_TRUE(v->terminado());
  EXPECT_EQ(m.guion().mensajes(),
            QStringList{"ERROR buscando instalaciones previas.\r\nPor favor, avise a sistemas"});
  EXPECT_TRUE(m.textos().contains("\nFinally ...\n"));
}

// Without a model configuration the installation stops before registering.
TEST(VentanaInstalador, SinConfiguracionModeloNoRegistra) {
  Maquina m;
  // Only the model file is taken away. The agent's program stays in the distribution folder, so
  // the copy of the program can succeed and the failure falls on the configuration.
  QFile::remove(m.distribucion() + "/ZEVKOR.cfg");
  const QString raiz = m.raiz() + "/nueva";
  auto v = m.ventana({"si", "carpeta:" + raiz, "cancelar"});
  v->FormActivate();
  EXPECT_FALSE(v->ocupado());
  const QStringList mensajes = m.guion().mensajes();
  // This is a lower bound because only the first two messages are fixed here. It also guards the
  // two indexed reads that follow.
  ASSERT_GE(mensajes.size(), 2);
  EXPECT_EQ(mensajes[0], "ERROR: copiando archivo de configuración básico");
  EXPECT_EQ(mensajes[1], "Proceso= 0, archivo [" + m.distribucion() + "/ZEVKOR.cfg");
  EXPECT_TRUE(m.fila("srvcZEVKOR_00").isEmpty());
  // The program was already copied when the configuration failed, and it is left in place. The
  // installation stops at that point without undoing its earlier steps.
  EXPECT_TRUE(QFileInfo::exists(raiz + "/bin/Tramex"));
  EXPECT_FALSE(m.textos().contains("Registrando servicio"));
}

// Two instances: the grid lists both; the five title clicks keep the files.
TEST_F(DosInstancias, GrillaYArchivosDelListadoTrasCincoClicks) {
  // Unlike the tests on a bare machine, this one does not call FormActivate: the fixture's
  // ventana() returns a window whose grid is already filled.
  auto v = ventana({});
  ASSERT_EQ(v->SG1->rowCount(), 3);
  EXPECT_EQ(fila_de(*v, "srvcZEVKOR_00"), 1);
  EXPECT_EQ(fila_de(*v, "srvcZEVKOR_03"), 2);
  EXPECT_EQ(v->SG1->item(1, 2)->text(), raiz00 + "/bin/Tramex");
  EXPECT_EQ(v->SG1->item(1, 3)->text(), "1.0.0.0");
  // The path column must be strictly wider than its text, measured with the grid's own bold font,
  // so that the longest cell is not cut.
  EXPECT_GT(v->SG1->columnWidth(2), v->SG1->fontMetrics().horizontalAdvance(raiz00 + "/bin/Tramex"));
  EXPECT_TRUE(m.textos().contains("\nEncontrados  => 2\n"));
  // "Activar" on the running instance lists again and does nothing else.
  opera(*v, {"clic:StaticText1", "clic:StaticText1", "clic:StaticText1", "clic:StaticText1", "clic:StaticText1",
             "fila:srvcZEVKOR_03", "accion:PUM1MRun"});
  EXPECT_TRUE(QFileInfo::exists(m.distribucion() + "/script.sh"));
  EXPECT_TRUE(QFileInfo::exists(m.distribucion() + "/output.csv"));
}

TEST_F(DosInstancias, DetenerYActivarSoloLaSeleccionada) {
  auto v = ventana({});
  // The steps are consumed in order: select the row, trigger the popup action, then answer its
  // confirmation. The action works on the current row, so the selection must come first.
  opera(*v, {"fila:srvcZEVKOR_03", "accion:PUM1MIDet", "si"});
  EXPECT_FALSE(v->ocupado());
  EXPECT_EQ(m.proceso("srvcZEVKOR_03"), 0);
  // Five fields mean that the other instance is still listed with its complete row; an unknown
  // service gives an empty one.
  EXPECT_EQ(m.fila("srvcZEVKOR_00").size(), 5);
  QString t = m.textos();
  // The literal joins consecutive trace lines, so it checks their order as well: the lock comes
  // before the start mark. When stopping ends, the unlock comes before the end mark.
  EXPECT_TRUE(t.contains("\nBloqueado.\n### INICIO: Detener \nDetener el servicio.\nDeteniendo el servicio.\n"))
      << t.toStdString();
  EXPECT_TRUE(t.contains("\nServicio detenido.\nDesbloqueado.\n### FIN: Detener \n"));

  // The stopped instance stays the current row across the listings.
  opera(*v, {"accion:PUM1MRun", "si"});
  EXPECT_FALSE(v->ocupado());
  EXPECT_GT(m.proceso("srvcZEVKOR_03"), 0);
  t = m.textos();
  EXPECT_TRUE(t.contains("\n### INICIO: Activar \nActivando el servicio (start).\n")) << t.toStdString();
  EXPECT_TRUE(t.contains("\n### FINI: Activar \n"));
  // the grid shows the new process id
  ASSERT_EQ(v->SG1->currentRow(), fila_de(*v, "srvcZEVKOR_03"));
  // Column 4 is "Proceso". Comparing it with the registry's value shows that the grid was listed
  // again after the start, since the stopped instance had process 0.
  EXPECT_EQ(v->SG1->item(v->SG1->currentRow(), 4)->text().toLong(), m.proceso("srvcZEVKOR_03"));

  // Activar on a running instance asks nothing and does nothing.
  const QStringList antes = m.guion().registro();
  opera(*v, {"accion:PUM1MRun"});
  // The record also logs the scripted action itself, so exactly one new entry is expected. A
  // question would have added another.
  EXPECT_EQ(m.guion().registro(), antes + QStringList{"accion|PUM1MRun"});
  EXPECT_FALSE(v->ocupado());
}

TEST_F(DosInstancias, DetenerRespondidoNoNoDetiene) {
  auto v = ventana({});
  opera(*v, {"fila:srvcZEVKOR_03", "accion:PUM1MIDet", "no"});
  EXPECT_GT(m.proceso("srvcZEVKOR_03"), 0);
  // The confirmation is asked before the operation writes its start mark, so answering No leaves
  // no trace of a stop.
  EXPECT_FALSE(m.traza().contains("### INICIO: Detener"));
  EXPECT_FALSE(v->ocupado());
}

TEST_F(DosInstancias, CambiarAlias) {
  auto v = ventana({});
  // The unchanged text runs no command: without the tool any command
  // would fail with a message.
  ASSERT_TRUE(QFile::rename(m.distribucion() + "/zevsc", m.distribucion() + "/zevsc.aparte"));
  // The instance's alias is its service name until it is changed, so typing that same name counts
  // as no change.
  opera(*v, {"fila:srvcZEVKOR_03", "accion:CambiarAlias", "texto:srvcZEVKOR_03"});
  EXPECT_TRUE(m.guion().mensajes().isEmpty());
  ASSERT_TRUE(QFile::rename(m.distribucion() + "/zevsc.aparte", m.distribucion() + "/zevsc"));
  EXPECT_TRUE(m.textos().contains("\nNueva descripción => srvcZEVKOR_03\nNo hubo cambio de alias \n"));
  EXPECT_EQ(m.fila("srvcZEVKOR_03").value(1), "srvcZEVKOR_03");

  opera(*v, {"fila:srvcZEVKOR_03", "accion:CambiarAlias", "texto:Mesa; \"norte\""});
  // The semicolon and the quotes are dropped and the inner space is kept, so Mesa; "norte" is
  // stored as Mesa norte. The registry, the grid and the qc output must all show that cleaned
  // text.
  EXPECT_EQ(m.fila("srvcZEVKOR_03").value(1), "Mesa norte");
  EXPECT_EQ(v->SG1->item(v->SG1->currentRow(), 1)->text(), "Mesa norte");
  EXPECT_NE(m.zevsc({"qc", "srvcZEVKOR_03"}).texto.indexOf("DESCRIPTION        : Mesa norte"), -1);
  EXPECT_EQ(m.fila("srvcZEVKOR_00").value(1), "srvcZEVKOR_00");
  const QString t = m.textos();
  EXPECT_TRUE(t.contains("\n### FIN: Cambio de alias \n"));
  EXPECT_FALSE(t.contains("ERROR"));
  EXPECT_TRUE(m.guion().mensajes().isEmpty());
}

TEST_F(DosInstancias, RemoverSinDirectorios) {
  auto v = ventana({});
  // The first answer confirms the removal of the service and the second refuses the deletion of
  // its folders.
  opera(*v, {"fila:srvcZEVKOR_03", "accion:PUM1MRem", "si", "no"});
  EXPECT_FALSE(v->ocupado());
  EXPECT_TRUE(m.fila("srvcZEVKOR_03").isEmpty());
  EXPECT_FALSE(m.fila("srvcZEVKOR_00").isEmpty());
  for (const char* sub : {"/bin", "/log", "/tmp", "/KOR.id"}) EXPECT_TRUE(QFileInfo::exists(raiz03 + sub)) << sub;
  const QString t = m.textos();
  EXPECT_TRUE(t.contains("\nRemoviendo el servicio.\n")) << t.toStdString();
  // Here the end mark comes before the unlock, the reverse of stopping, and the new listing starts
  // only after the unlock.
  EXPECT_TRUE(t.contains("\n Servicio removido.\n### FIN: Remover \nDesbloqueado.\nCargando grilla"));
  EXPECT_EQ(v->SG1->rowCount(), 2);
}

TEST_F(DosInstancias, RemoverConDirectorios) {
  auto v = ventana({});
  opera(*v, {"fila:srvcZEVKOR_03", "accion:PUM1MRem", "si", "si"});
  EXPECT_TRUE(m.fila("srvcZEVKOR_03").isEmpty());
  // The same four entries that stay after a No must all be gone after a Yes, while the other
  // instance's program is untouched.
  for (const char* sub : {"/bin", "/log", "/tmp", "/KOR.id"}) EXPECT_FALSE(QFileInfo::exists(raiz03 + sub)) << sub;
  EXPECT_TRUE(QFileInfo::exists(raiz00 + "/bin/Tramex"));
  const QString t = m.textos();
  EXPECT_TRUE(t.contains("\n Directorio (" + raiz03 + "/bin), removido.\n Directorio (" + raiz03 +
                         "/log), removido.\n Directorio (" + raiz03 + "/tmp), removido.\n"))
      << t.toStdString();
}

// A service whose program is not in an instance's bin folder: the service
// goes, the folders around its program stay.
TEST_F(DosInstancias, RemoverNoBorraLoQueNoEsUnaInstancia) {
  const QString otra = m.raiz() + "/suelto";
  QDir().mkpath(otra + "/log");
  // The program sits directly in the folder instead of in a bin subfolder, which is what makes
  // this service differ from an instance.
  QFile::copy(TRAMEX_BIN, otra + "/Tramex");
  QFile::copy(m.distribucion() + "/ZEVKOR.cfg", otra + "/ZEVKOR.cfg");
  ASSERT_EQ(m.zevsc({"create", "srvcZEVKOR_07", "binPath=", otra + "/Tramex"}).estado, 0);
  auto v = ventana({});
  // Both questions are answered Yes, so the folders survive because the operation itself refuses
  // to delete them, not because of the answer.
  opera(*v, {"fila:srvcZEVKOR_07", "accion:PUM1MRem", "si", "si"});
  EXPECT_TRUE(m.fila("srvcZEVKOR_07").isEmpty());
  EXPECT_TRUE(QFileInfo::exists(otra + "/log"));
  EXPECT_TRUE(QFileInfo::exists(otra + "/Tramex"));
  ASSERT_EQ(m.guion().mensajes().size(), 1);
  EXPECT_TRUE(m.guion().mensajes()[0].startsWith("ERROR: no se remueven los directorios de (" + otra + "/Tramex)"));
  EXPECT_FALSE(v->ocupado());
}

// A start that fails (the program is gone) is reported as failed at once,
// and the operation ends unlocked.
TEST_F(DosInstancias, ActivarFallidoAvisaYDesbloquea) {
  // Registering succeeds although the program's path does not exist; the missing program shows up
  // only at the start.
  ASSERT_EQ(m.zevsc({"create", "srvcZEVKOR_05", "binPath=", m.raiz() + "/falta/bin/Tramex"}).estado, 0);
  auto v = ventana({});
  opera(*v, {"fila:srvcZEVKOR_05", "accion:PUM1MRun", "si"});
  EXPECT_EQ(m.guion().mensajes(), QStringList{"ERROR: 0, iniciando el servicio => srvcZEVKOR_05"});
  EXPECT_FALSE(m.textos().contains("Esperando que el servicio se cargue."));
  EXPECT_TRUE(m.textos().contains("\nDesbloqueado.\n### FINI: Activar \n"));
  EXPECT_FALSE(v->ocupado());
}

// Closing is refused while an operation runs; afterwards the window closes
// and leaves a dated copy of its trace in the temporary folder.
TEST_F(DosInstancias, CierreRechazadoMientrasOcupadaYCopiaDeLaTraza) {
  auto v = ventana({});
  bool cerro_ocupada = true;
  bool estaba_ocupada = false;
  // The timer is queued now and fires once events are processed, which happens inside the stop
  // operation. Both flags start at the values that fail, so a timer that never fired would be
  // noticed.
  QTimer::singleShot(0, v.get(), [&] {
    estaba_ocupada = v->ocupado();
    cerro_ocupada = v->close();
  });
  opera(*v, {"fila:srvcZEVKOR_03", "accion:PUM1MIDet", "si"});
  EXPECT_TRUE(estaba_ocupada);
  EXPECT_FALSE(cerro_ocupada);
  EXPECT_EQ(m.proceso("srvcZEVKOR_03"), 0);
  // The refused close must leave no copy of the trace, so that the single copy counted below comes
  // from the real close.
  EXPECT_TRUE(QDir(m.temporal()).entryList({"Log.ins_*"}).isEmpty());

  QSignalSpy fin(v.get(), &TFMInstalarKOR::terminar);
  opera(*v, {"cierra"});
  EXPECT_FALSE(v->isVisible());
  EXPECT_EQ(fin.count(), 1);
  const QStringList copias = QDir(m.temporal()).entryList({"Log.ins_*"});
  ASSERT_EQ(copias.size(), 1);
  EXPECT_TRUE(QRegularExpression("^Log\\.ins_\\d{8}_\\d{6}$").match(copias[0]).hasMatch()) << copias[0].toStdString();
  QFile copia(m.temporal() + "/" + copias[0]);
  ASSERT_TRUE(copia.open(QIODevice::ReadOnly));
  // The copy must equal the complete trace, so nothing may be traced after the copy is written.
  EXPECT_EQ(QString::fromUtf8(copia.readAll()), m.traza());
}

}  // namespace
