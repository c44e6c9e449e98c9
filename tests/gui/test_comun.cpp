// The shared window pieces: trace lines, scripted dialogs, the grid loader,
// the version text, and the listing and service commands against the real
// zevsc in a temporary registry.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QStatusBar>
#include <QTableWidget>
#include <QTemporaryDir>

#include "gui/ayuda_gui.h"
#include "gui/comun/dialogos.h"
#include "gui/comun/lanzador_servicio.h"
#include "gui/comun/listado_servicios.h"
#include "gui/comun/programas.h"
#include "gui/comun/tabla_csv.h"
#include "gui/comun/texto_version.h"
#include "gui/ventanas/acciones_guion.h"
#include "gui/ventanas/traza.h"
#include "gui/ventanas/vista_tabla.h"
#include "scm/ayuda_scm.h"

namespace {

using gui_prueba::escribe_bytes;
using gui_prueba::lee_bytes;

// ---- trace -------------------------------------------------------------------

TEST(Traza, LineaBarraYArchivoEscritoAlMomento) {
  // The month 3 and the hour 9 come out as "03" and "09", so the stamp is 19 characters wide for
  // any such date; the size check below counts on that width.
  EXPECT_EQ(Traza::linea(QDateTime(QDate(2024, 3, 7), QTime(9, 5, 1)), "hola"),
            "2024-03-07 09:05:01=>hola");

  QTemporaryDir dir;
  const QString ruta = dir.filePath("Log.cfg");
  // Text already in the file must survive: abre appends, so "previa" is still the first line after
  // two writes.
  escribe_bytes(ruta, "previa\n");
  QStatusBar barra;
  Traza t;
  t.pon_pausa_ms(0);
  t.pon_barra(&barra);
  ASSERT_TRUE(t.abre(ruta));
  t.escribe("uno");
  t.escribe("dos");
  EXPECT_EQ(barra.currentMessage(), "dos");
  // Flushed at each line: readable while still open.
  const QList<QByteArray> l = lee_bytes(ruta).split('\n');
  // Three lines, each ended by a newline, split into four pieces with the last one empty; a lost
  // newline or an extra line would change the count.
  ASSERT_EQ(l.size(), 4);
  EXPECT_EQ(l[0], "previa");
  EXPECT_TRUE(l[1].endsWith("=>uno")) << l[1].constData();
  // Only the length of the literal matters: 19 characters of stamp plus the 5 of "=>uno" make 24,
  // so nothing else may stand before the text.
  EXPECT_EQ(l[1].size(), int(strlen("yyyy-mm-dd hh:nn:ss=>uno")));
  EXPECT_TRUE(l[2].endsWith("=>dos"));
  t.cierra();
  // With the file closed a line still reaches the status bar, so escribe can be called after
  // cierra.
  t.escribe("sin archivo");
  EXPECT_EQ(barra.currentMessage(), "sin archivo");
}

TEST(Traza, PausaDelEntorno) {
  const char* previo = getenv("ZEV_PAUSA_TRAZA_MS");
  // Copied before the loop because setenv and unsetenv may invalidate the pointer getenv returned;
  // later on previo is only tested for null.
  const std::string guardado = previo ? previo : "";
  struct Caso { const char* valor; int ms; };
  // A null valor means the variable is unset. "0" is a valid pause, while text, a negative number
  // and an empty value all fall back to 1000.
  for (const Caso& c : {Caso{nullptr, 1000}, Caso{"0", 0}, Caso{"250", 250}, Caso{"x", 1000},
                        Caso{"-5", 1000}, Caso{"", 1000}}) {
    if (c.valor) setenv("ZEV_PAUSA_TRAZA_MS", c.valor, 1);
    else unsetenv("ZEV_PAUSA_TRAZA_MS");
    EXPECT_EQ(Traza::pausa_de_entorno(), c.ms) << (c.valor ? c.valor : "(unset)");
  }
  // Put back for the tests that run later in this process. The loop uses EXPECT and not ASSERT, so
  // a failed case still gets here.
  if (previo) setenv("ZEV_PAUSA_TRAZA_MS", guardado.c_str(), 1);
  else unsetenv("ZEV_PAUSA_TRAZA_MS");
}

// ---- scripted dialogs -----------------------------------------------------------

TEST(DialogosGuion, RespuestasPorTipoYRegistro) {
  QTemporaryDir dir;
  const QString guion = dir.filePath("respuestas");
  // One queue serves all the dialogs, and each takes its answer from the front, so the calls below
  // must follow this order.
  escribe_bytes(guion, "si\ntexto:Nuevo;alias\ncancelar\nno\n");
  std::unique_ptr<DialogosGuion> d = DialogosGuion::de_archivo(guion);
  d->mensaje("ERROR a\r\nb", Dialogos::Icono::Error, "T");  // takes no answer
  EXPECT_TRUE(d->pregunta("Confirmar", "Abandona los cambios"));
  QString valor = "previo";
  // The front of the queue is "texto:Nuevo;alias", which cannot answer a yes/no question: the
  // result is false and the answer stays queued for the entrada that follows.
  EXPECT_FALSE(d->pregunta("Q", "kind mismatch: the next answer is an input"));
  EXPECT_TRUE(d->entrada("Descripción", "Ingrese", valor));
  EXPECT_EQ(valor, "Nuevo;alias");
  EXPECT_FALSE(d->entrada("Descripción", "Ingrese", valor));  // "cancelar"
  // Cancelling leaves the caller's variable as it was, here with the text of the previous input.
  EXPECT_EQ(valor, "Nuevo;alias");
  EXPECT_FALSE(d->pregunta("Confirmar", "x"));                   // "no"
  EXPECT_EQ(d->carpeta("Carpeta", "/"), QString());              // nothing left
  EXPECT_EQ(d->pendientes(), 0);
  EXPECT_EQ(d->mensajes(), QStringList{"ERROR a\r\nb"});

  // One entry per call, fields joined by "|". The CR LF of the message is written as backslash
  // letters so that an entry never spans two lines; a mismatch and an empty queue both read "sin
  // respuesta".
  const QStringList esperado = {
      "mensaje|error|T|ERROR a\\r\\nb",
      "pregunta|Confirmar|Abandona los cambios|si",
      "pregunta|Q|kind mismatch: the next answer is an input|sin respuesta",
      "entrada|Descripción|Ingrese|texto:Nuevo;alias",
      "entrada|Descripción|Ingrese|cancelar",
      "pregunta|Confirmar|x|no",
      "carpeta|Carpeta|/|sin respuesta",
  };
  EXPECT_EQ(d->registro(), esperado);
  // Read while d is still alive, so the log beside the script must be complete without waiting for
  // the destructor.
  EXPECT_EQ(QString::fromUtf8(lee_bytes(guion + ".log")), esperado.join('\n') + "\n");
}

// ---- scripted operator actions --------------------------------------------------

// Counts the events of one type that reach the objects it watches.
class Contador : public QObject {
 public:
  explicit Contador(QEvent::Type tipo) : tipo_(tipo) {}
  int veces = 0;

 protected:
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == tipo_) ++veces;
    // False lets the event go on to the watched object; true would swallow the very click or close
    // being tested.
    return false;
  }

 private:
  QEvent::Type tipo_;
};

// Each action line reaches its widget through the widget's own input, in
// order, and stops at the first line that is not an action.
TEST(AccionesGuion, CadaLineaLlegaASuWidget) {
  QWidget v;
  v.setObjectName("Ventana");
  // dobles starts at -1 so that a double click on row 0 could be told from none at all.
  int clics = 0, items = 0, dobles = -1;
  QStringList editados;
  auto* boton = new QPushButton("B", &v);
  boton->setObjectName("Boton");
  QObject::connect(boton, &QPushButton::clicked, [&] { ++clics; });
  auto* apagado = new QPushButton("A", &v);
  apagado->setObjectName("Apagado");
  apagado->setEnabled(false);
  // Shares the counter of the enabled button, so a click that got through here would make it 2.
  QObject::connect(apagado, &QPushButton::clicked, [&] { ++clics; });
  auto* menu = new QMenu(&v);
  QAction* item = menu->addAction("Item");
  item->setObjectName("Item");
  QObject::connect(item, &QAction::triggered, [&] { ++items; });
  auto* grilla = new QTableWidget(3, 2, &v);
  grilla->setObjectName("Grilla");
  grilla->setGeometry(0, 40, 300, 200);
  // The titles keep row 0 of the grid, so "A" is in row 1 and "B" in row 2, the row expected
  // below.
  muestra_filas(*grilla, {{"Alias", "Nombre"}, {"x", "A"}, {"y", "B"}});
  QObject::connect(grilla, &QTableWidget::cellDoubleClicked, [&](int f, int) { dobles = f; });
  auto* campo = new QLineEdit(&v);
  campo->setObjectName("Campo");
  // The mask allows up to six digits, none required, with a space as the blank. Typing must
  // replace "999": added after it, the four digits of "1234" would not fit.
  campo->setInputMask("000000; ");
  campo->setText("999");
  QObject::connect(campo, &QLineEdit::editingFinished, [&] { editados << campo->text(); });
  auto* etiqueta = new QLabel("E", &v);
  etiqueta->setObjectName("Etiqueta");
  // Declared after v and so destroyed before it; Qt drops a destroyed filter from the objects it
  // watched.
  Contador clics_etiqueta(QEvent::MouseButtonRelease), cierres(QEvent::Close);
  etiqueta->installEventFilter(&clics_etiqueta);
  v.installEventFilter(&cierres);
  v.resize(400, 300);
  v.show();

  // Actions and dialog answers share this queue. Ten lines run, "si" stops the run, and the last
  // "pulsa:Boton" stays unread, which keeps clics at 1.
  DialogosGuion d({"pulsa:Boton", "pulsa:Apagado", "accion:Item", "fila:B", "doble:Grilla", "teclea:Campo=1234",
                   "clic:Etiqueta", "pulsa:Nada", "fila:Z", "cierra", "si", "pulsa:Boton"});
  QStringList despues;
  ejecuta_acciones(&v, d, [&](const QString& a) { despues << a; });
  EXPECT_EQ(clics, 1);  // the disabled button takes no click
  EXPECT_EQ(items, 1);
  EXPECT_EQ(grilla->currentRow(), 2);
  // "doble:Grilla" names no row: it lands on the current one, which "fila:B" set just before.
  EXPECT_EQ(dobles, 2);
  EXPECT_EQ(editados, QStringList{"1234"});  // typed over "999", checked once on leaving
  EXPECT_EQ(clics_etiqueta.veces, 1);
  EXPECT_GE(cierres.veces, 1);
  EXPECT_FALSE(v.isVisible());
  EXPECT_EQ(d.pendientes(), 2);  // "si" is an answer: the actions stop there
  // The callback runs once per action line, also for the two whose target was not found.
  EXPECT_EQ(despues.size(), 10);
  // A missing target is recorded and the run goes on. The disabled button is logged like the
  // enabled one, so the log alone does not tell whether a click had effect.
  EXPECT_EQ(d.registro(), (QStringList{"pulsa|Boton", "pulsa|Apagado", "accion|Item", "fila|B", "doble|Grilla",
                                       "teclea|Campo=1234", "clic|Etiqueta", "pulsa|Nada|no encontrado",
                                       "fila|Z|no encontrado", "cierra"}));
}

// ---- grid loader -------------------------------------------------------------------

struct CasoCsv {
  const char* nombre;
  QByteArray datos;
  // filas counts the title row; columnas is the width of the widest row.
  int filas, columnas;
  QString ultima;  // last cell of the last row
};

class CargaCsv : public ::testing::TestWithParam<CasoCsv> {};

TEST_P(CargaCsv, FilasYColumnas) {
  QTemporaryDir dir;
  const QString ruta = dir.filePath("output.csv");
  escribe_bytes(ruta, GetParam().datos);
  TablaCsv t;
  ASSERT_TRUE(t.carga(ruta));
  EXPECT_EQ(t.filas(), GetParam().filas);
  EXPECT_EQ(t.columnas(), GetParam().columnas);
  // An empty file loads with success and no rows, and last() must not be called on an empty list.
  if (t.filas() > 0) {
    const QStringList& u = t.datos().last();
    EXPECT_EQ(u.last(), GetParam().ultima);
    EXPECT_EQ(t.celda(0, 0), "Nombre");
  }
  // The grid shows the rows as they are, titles as headers.
  QTableWidget g;
  muestra_filas(g, t.datos());
  EXPECT_EQ(g.rowCount(), GetParam().filas);
  EXPECT_EQ(g.columnCount(), GetParam().columnas);
  if (t.filas() > 0) {
    // The column comes from the last row's own length: "x;y;z" gives row 1, column 2.
    const QTableWidgetItem* i = g.item(t.filas() - 1, int(t.datos().last().size()) - 1);
    ASSERT_NE(i, nullptr);
    EXPECT_EQ(i->text(), GetParam().ultima);
    EXPECT_EQ(g.horizontalHeaderItem(0)->text(), "Nombre");
  }
}

QByteArray utf16(const QString& s) {
  QByteArray r("\xFF\xFE");
  // size() counts 16-bit units, hence the doubling: "Año" adds 6 bytes. They are copied in the
  // host's byte order, which matches the FF FE mark on a little-endian host.
  r.append(reinterpret_cast<const char*>(s.utf16()), s.size() * 2);
  return r;
}

// Blank lines, also those of spaces only, give no row, so LineasVaciasYCRLF keeps 2 of its 5
// lines. In FilaMasAncha the titles have 2 cells and the data row sets the width to 3.
INSTANTIATE_TEST_SUITE_P(
    Casos, CargaCsv,
    ::testing::Values(
        CasoCsv{"TitulosYFilas", "Nombre;Alias;Path;Version;Proceso\nZEVKOR1;A;/x/bin/Tramex;1.0.0.0;12\n", 2, 5, "12"},
        CasoCsv{"LineasVaciasYCRLF", "\r\nNombre;Alias\r\n\r\nZ;B\r\n  \r\n", 2, 2, "B"},
        CasoCsv{"SoloTitulos", "Nombre;Alias;Path;Version;Proceso\n", 1, 5, "Proceso"},
        CasoCsv{"Vacio", "", 0, 0, ""},
        CasoCsv{"FilaMasAncha", "Nombre;A\nx;y;z\n", 2, 3, "z"},
        CasoCsv{"Utf16ConMarca", utf16("Nombre;Alias\r\nZEVKOR1;Año\r\n"), 2, 2, QString::fromUtf8("Año")}),
    [](const auto& info) { return std::string(info.param.nombre); });

TEST(CargaCsvSinArchivo, FallaYQuedaVacia) {
  TablaCsv t;
  // Filled first, so that the failed load is seen to drop the old rows instead of keeping them.
  t.interpreta("a;b\n");
  EXPECT_FALSE(t.carga("/nonexistent/output.csv"));
  EXPECT_EQ(t.filas(), 0);
  EXPECT_EQ(t.celda(0, 0), QString());
}

// ---- version text ----------------------------------------------------------------

TEST(TextoVersion, OchoLineasDelRecursoOVacias) {
  const TextoVersion v = texto_version(ZEVSC_BIN);
  const QStringList l = v.texto.split('\n');
  ASSERT_EQ(l.size(), 8);
  EXPECT_EQ(l[0], "Compañia: QOR Sistemas");
  EXPECT_EQ(l[3], "NombreInterno: zevsc");
  EXPECT_EQ(l[7], "VersiónProducto: " + v.version_producto);
  EXPECT_FALSE(v.version_producto.isEmpty());

  const TextoVersion nada = texto_version("/nonexistent/prog");
  EXPECT_TRUE(nada.version_producto.isEmpty());
  // A program that cannot be read still gives the eight labels with empty values, so the layout is
  // the same in both cases.
  EXPECT_EQ(nada.texto.split('\n').size(), 8);
  EXPECT_TRUE(nada.texto.startsWith("Compañia: \nDescripción: \n"));
}

// ---- listing and service commands over the real zevsc ------------------------------

class ServiciosReales : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure in SetUp skips the test body, so no test runs on a half-made registry.
    ASSERT_TRUE(carpeta.isValid());
    // A program folder whose name a shell would misread if it were not quoted.
    programa = carpeta.filePath("it's $(x) bin");
    ASSERT_TRUE(QDir().mkpath(programa));
    // ZEVKOR_A has an alias and a command line with arguments, ZEVKOR_B a bare path, and OTRO a
    // name the listing must leave out.
    ASSERT_EQ(zevsc({"create", "ZEVKOR_A", "binPath=", std::string(ZEVSC_BIN) + " -x",
                     "DisplayName=", "Alias A"}).estado, 0);
    ASSERT_EQ(zevsc({"create", "ZEVKOR_B", "binPath=", ZEVSC_BIN}).estado, 0);
    ASSERT_EQ(zevsc({"create", "OTRO", "binPath=", ZEVSC_BIN}).estado, 0);
  }
  scm_prueba::Resultado zevsc(std::vector<std::string> args) {
    args.insert(args.begin(), ZEVSC_BIN);
    return scm_prueba::ejecuta(args);
  }
  // Built before SetUp runs and anew for each test, so the services created there never carry over
  // to another test.
  scm_prueba::CarpetaTemporal registro;  // ZEVSCM_DIR
  QTemporaryDir carpeta;
  QString programa;
};

TEST_F(ServiciosReales, ListadoEscribeScriptYCsv) {
  QStringList trazas;
  ListadoServicios l(programa, ZEVSC_BIN, [&](const QString& t) { trazas << t; });
  // The old content must be replaced, not added to: the titles are checked as the first row below.
  escribe_bytes(l.ruta_csv(), "stale\n");
  ASSERT_TRUE(l.ejecuta());
  EXPECT_EQ(trazas, (QStringList{"Armando PS 1", "Armando PS 2", "Armando PS 3", "Guardando PS",
                                 "Convirtiendo a array ...", "Ejecuta PS"}));
  const QString script = QString::fromUtf8(lee_bytes(l.ruta_script()));
  EXPECT_TRUE(script.startsWith("#!/bin/sh\n"));
  EXPECT_TRUE(script.contains(" list \"%KOR%\" > ")) << script.toStdString();
  TablaCsv t;
  ASSERT_TRUE(t.carga(l.ruta_csv()));
  ASSERT_EQ(t.filas(), 3);  // OTRO does not match %KOR%
  EXPECT_EQ(t.datos()[0].join(';'), "Nombre;Alias;Path;Version;Proceso");
  EXPECT_EQ(t.celda(1, 0), "ZEVKOR_A");
  EXPECT_EQ(t.celda(1, 1), "Alias A");
  EXPECT_EQ(t.celda(1, 4), "0");
  // The program's file version, for a bare path and for one with arguments.
  const QString version = texto_version(ZEVSC_BIN).version_producto;
  EXPECT_EQ(t.celda(1, 3), version);
  EXPECT_EQ(t.celda(2, 2), ZEVSC_BIN);
  EXPECT_EQ(t.celda(2, 3), version);
  l.borra_script();
  EXPECT_FALSE(QFile::exists(l.ruta_script()));
  EXPECT_TRUE(QFile::exists(l.ruta_csv()));
}

TEST_F(ServiciosReales, ListadoSinHerramientaFallaSinDejarCsvViejo) {
  ListadoServicios l(programa, carpeta.filePath("no-such-zevsc"), nullptr);
  escribe_bytes(l.ruta_csv(), "Nombre;Alias\nviejo;x\n");
  EXPECT_FALSE(l.ejecuta());
  TablaCsv t;
  // The result is ignored because a failed listing may leave the CSV missing or empty; both give
  // no rows, and only the old "viejo" row would be wrong.
  t.carga(l.ruta_csv());
  EXPECT_LE(t.filas(), 0);
}

TEST_F(ServiciosReales, ZevscDeLaCarpetaDelProgramaAntesQueDelPath) {
  // With no copy in the program folder the PATH decides; if it has none either, both sides are
  // empty and still equal.
  EXPECT_EQ(ubica_zevsc(programa), QStandardPaths::findExecutable("zevsc"));
  const QString propio = QDir(programa).filePath("zevsc");
  ASSERT_TRUE(QFile::copy(ZEVSC_BIN, propio));
  EXPECT_EQ(ubica_zevsc(programa), propio);
}

TEST_F(ServiciosReales, ComandosConEstadoDeSalida) {
  LanzadorServicio s(ZEVSC_BIN, 20000);
  EXPECT_TRUE(s.politica_reinicio("ZEVKOR_A"));
  EXPECT_EQ(s.ultimos_argumentos(),
            (QStringList{"failure", "ZEVKOR_A", "reset=", "86400", "actions=",
                         "restart/1000/restart/1000/restart/1000"}));
  // The quotes and the semicolon are dropped, while "$(id)" must arrive as plain text: a shell
  // expanding it would put the output of id in the name that qc prints.
  EXPECT_TRUE(s.nombre_visible("ZEVKOR_A", "Nuevo \"alias\"; $(id)"));
  EXPECT_TRUE(s.descripcion("ZEVKOR_A", "Nuevo \"alias\"; $(id)"));
  const std::string qc = zevsc({"qc", "ZEVKOR_A"}).salida;
  EXPECT_NE(qc.find("DISPLAY_NAME       : Nuevo alias $(id)\n"), std::string::npos) << qc;
  EXPECT_NE(qc.find("DESCRIPTION        : Nuevo alias $(id)\n"), std::string::npos) << qc;

  // A command the tool refuses is a failure, not a success.
  EXPECT_FALSE(s.detener("NO_EXISTE"));
  EXPECT_EQ(s.ultimo_estado(), 1);
  EXPECT_FALSE(s.iniciar("NO_EXISTE"));
  EXPECT_FALSE(s.detener("ZEVKOR_A"));  // not running
  LanzadorServicio sin(carpeta.filePath("no-such-zevsc"));
  EXPECT_FALSE(sin.politica_reinicio("ZEVKOR_A"));
  // -1 marks a tool that could not be run, apart from the 1 that zevsc itself returned for the
  // unknown service.
  EXPECT_EQ(sin.ultimo_estado(), -1);
}

TEST(LimpiaAlias, SinComillasNiSeparador) {
  // The semicolon separates the columns of the listing's CSV, so one inside an alias would shift
  // the cells after it.
  EXPECT_EQ(LanzadorServicio::limpia_alias("\"Mi\" servicio; uno"), "Mi servicio uno");
  EXPECT_EQ(LanzadorServicio::limpia_alias("ZEVKOR1"), "ZEVKOR1");
  // Inside single quotes a shell has no escape, so the quote is closed, an escaped one is added
  // and a new quote opens: 'a' then \' then 'b c'.
  EXPECT_EQ(cita_sh("a'b c"), "'a'\\''b c'");
}

}  // namespace
