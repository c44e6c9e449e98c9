// TFMInstalarKOR: the components, start-up and close, and what the window
// shows of the operations.
#include "installer/TFMInstalarKOR.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "gui/ventanas/vista_tabla.h"
#include "installer/TFSplash.h"
#include "installer/logo_instalador.h"

namespace {

// A number of milliseconds from the environment, within [0, maximo].
int ms_de_entorno(const char* variable, int defecto, int maximo) {
  // Unset, non-numeric and out-of-range values all give `defecto`; nothing is clamped. With a
  // default of 3000 and a maximum of 60000, "70000" gives 3000 and "0" gives 0.
  bool ok = false;
  const int v = qEnvironmentVariableIntValue(variable, &ok);
  return ok && v >= 0 && v <= maximo ? v : defecto;
}

QAction* item(QMenu* menu, const char* nombre, const char* texto, const char* sugerencia) {
  QAction* a = menu->addAction(QString::fromUtf8(texto));
  a->setObjectName(QString::fromUtf8(nombre));
  // Without a hint the action keeps Qt's default tooltip, which is its own text.
  if (*sugerencia) {
    a->setToolTip(QString::fromUtf8(sugerencia));
    a->setStatusTip(QString::fromUtf8(sugerencia));
  }
  return a;
}

}  // namespace

TFMInstalarKOR::TFMInstalarKOR(Opciones opciones)
    : QWidget(nullptr, Qt::Window | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                           Qt::WindowStaysOnTopHint),
      op_(std::move(opciones)) {
  if (op_.ruta_programa.isEmpty()) op_.ruta_programa = QCoreApplication::applicationFilePath();
  // crea_dialogos runs only when the caller supplied no dialogs. Either way dialogos_ is the sole
  // owner from here on, and op_.dialogos is left null.
  dialogos_ = op_.dialogos ? std::move(op_.dialogos) : crea_dialogos(this);
  OperacionesInstalador::Opciones o;
  o.ruta_programa = op_.ruta_programa;
  o.privilegios = op_.privilegios;
  // The 3-second pauses between listings, and how long a stop or a start
  // may take before it counts as failed.
  o.pausa_servicio_ms = ms_de_entorno("ZEV_ESPERA_SERVICIO_MS", 3000, 60000);
  o.limite_espera_ms = ms_de_entorno("ZEV_LIMITE_ESPERA_MS", 60000, 3600000);
  VistaInstalador& vista = *this;
  // This callback writes through traza_, which has neither status bar nor file until FormCreate
  // sets them.
  const auto traza = [this](const QString& t) { traza_.escribe(t); };
  comandos_ = std::make_unique<ComandosZevsc>(op_.ruta_programa, traza);
  // ops_ keeps working with objects this window owns: the dialogs, the commands, the editor and
  // the window itself as its view. ops_ is declared after those members, so it is destroyed before
  // them; keep that order in the class.
  ops_ = std::make_unique<OperacionesInstalador>(o, *dialogos_, *comandos_, editor_, vista, traza);
  ops_->al_terminar = [this](int codigo) { emit terminar(codigo); };
  // Built last, but the handlers connected there read ops_ only when a signal arrives.
  construye();
}

TFMInstalarKOR::~TFMInstalarKOR() = default;

void TFMInstalarKOR::construye() {
  setObjectName(QStringLiteral("FMInstalarKOR"));
  setWindowTitle(QStringLiteral("FInstalarKORs"));
  resize(1060, 521);

  I1 = new QLabel(this);
  I1->setObjectName(QStringLiteral("I1"));
  I1->setPixmap(logo_instalador(88));
  I1->setFixedSize(96, 96);
  // A QLabel has no click signals, so the clicks on I1 and StaticText1 are caught in eventFilter.
  I1->installEventFilter(this);

  StaticText1 = new QLabel(QStringLiteral("Instalación de ZEVKOR"), this);
  StaticText1->setObjectName(QStringLiteral("StaticText1"));
  StaticText1->setAlignment(Qt::AlignCenter);
  QPalette pal = StaticText1->palette();
  pal.setColor(QPalette::WindowText, QColor(0x00, 0x00, 0x80));  // navy
  StaticText1->setPalette(pal);
  QFont ft = StaticText1->font();
  ft.setPointSize(20);
  ft.setBold(true);
  ft.setItalic(true);
  StaticText1->setFont(ft);
  StaticText1->installEventFilter(this);

  BtNuevo = new QPushButton(QStringLiteral("Nuevo"), this);
  BtNuevo->setObjectName(QStringLiteral("BtNuevo"));
  BtNuevo->setToolTip(QStringLiteral("Agregar nuevo ..."));
  BtNuevo->setFocusPolicy(Qt::ClickFocus);  // no tab stop
  connect(BtNuevo, &QPushButton::clicked, this, [this] { ops_->nuevo(); });

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  SG1 = new QTableWidget(Panel1);
  SG1->setObjectName(QStringLiteral("SG1"));
  SG1->setColumnCount(ListaInstancias::kColumnas);
  SG1->verticalHeader()->hide();  // no fixed column
  SG1->setSelectionBehavior(QAbstractItemView::SelectRows);
  SG1->setSelectionMode(QAbstractItemView::SingleSelection);
  // The grid only shows the operations' list; text typed into a cell would not reach that list.
  SG1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SG1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  QFont fg = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fg.setBold(true);
  SG1->setFont(fg);
  SG1->setContextMenuPolicy(Qt::CustomContextMenu);
  // Operations receive the instance's name rather than its row number, because a new listing can
  // move the row.
  connect(SG1, &QTableWidget::cellDoubleClicked, this, [this] { ops_->actualizar(nombre_actual()); });
  auto* capa_panel = new QVBoxLayout(Panel1);
  capa_panel->setContentsMargins(0, 0, 0, 0);
  capa_panel->addWidget(SG1);

  PUM1 = new QMenu(this);
  PUM1->setObjectName(QStringLiteral("PUM1"));
  PUM1->setToolTipsVisible(true);
  PUM1MIDet = item(PUM1, "PUM1MIDet", "Detener", "Detener el servicio seleccionado");
  PUM1MRun = item(PUM1, "PUM1MRun", "Activar", "");
  PUM1MRem = item(PUM1, "PUM1MRem", "Remover", "Remover el servicio seleccionado");
  PUM1Conf = item(PUM1, "PUM1Conf", "Configurar", "");
  PUM1MAct = item(PUM1, "PUM1MAct", "Actualizar", "Actualizar servicio");
  CambiarAlias = item(PUM1, "CambiarAlias", "CambiarAlias", "");
  // Pairs each menu action with the operation it runs. A new menu entry that takes the current
  // instance's name needs only its item() call and a pair here.
  const std::pair<QAction*, void (OperacionesInstalador::*)(const QString&)> enlaces[] = {
      {PUM1MIDet, &OperacionesInstalador::detener},    {PUM1MRun, &OperacionesInstalador::activar},
      {PUM1MRem, &OperacionesInstalador::remover},     {PUM1Conf, &OperacionesInstalador::configurar},
      {PUM1MAct, &OperacionesInstalador::actualizar},  {CambiarAlias, &OperacionesInstalador::cambiar_alias}};
  for (const auto& [accion, operacion] : enlaces)
    connect(accion, &QAction::triggered, this, [this, op = operacion] { (ops_.get()->*op)(nombre_actual()); });
  // The point arrives in viewport coordinates, so it is mapped from the viewport and not from SG1,
  // whose header would shift the menu. popup() returns at once, and the chosen action arrives
  // later through triggered.
  connect(SG1, &QTableWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PUM1->popup(SG1->viewport()->mapToGlobal(p)); });

  SBLog = new QStatusBar(this);
  SBLog->setObjectName(QStringLiteral("SBLog"));
  SBLog->setSizeGripEnabled(false);

  SDir1 = new QFileDialog(this, QStringLiteral("Seleccionar Directorio de destino"), QStringLiteral("/"));
  SDir1->setObjectName(QStringLiteral("SDir1"));
  SDir1->setFileMode(QFileDialog::Directory);
  SDir1->setOption(QFileDialog::ShowDirsOnly, true);

  FSplash = new TFSplash();
  // Passing the flags again keeps the splash's window type, which setParent with a parent alone
  // would reset. The parent also makes this window delete the splash.
  FSplash->setParent(this, FSplash->windowFlags());

  auto* arriba = new QHBoxLayout();
  arriba->addWidget(I1);
  arriba->addWidget(StaticText1, 1);
  arriba->addWidget(BtNuevo, 0, Qt::AlignVCenter);
  auto* capa = new QVBoxLayout(this);
  capa->setContentsMargins(8, 8, 8, 0);
  capa->addLayout(arriba);
  capa->addWidget(Panel1, 1);
  capa->addWidget(SBLog);

  // Centres the window on the usable screen area. With an area of 1920x1080 at the origin, the
  // centres (959,539) and (529,260) place the corner at (430,279).
  if (const QScreen* s = QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - rect().center());
}

QString TFMInstalarKOR::ruta_traza() const {
  return QDir(QFileInfo(op_.ruta_programa).absolutePath()).filePath(QStringLiteral("Log.ins"));
}

QString TFMInstalarKOR::nombre_actual() const {
  const int f = SG1->currentRow();
  // Row 0 holds the titles and currentRow() is -1 when nothing is current, so both give an empty
  // name. Grid and list share their row numbers because muestra_filas copies the rows one to one.
  return f >= 1 ? ops_->lista().celda(f, ListaInstancias::kNombre) : QString();
}

// ---- what the operations show --------------------------------------------------

void TFMInstalarKOR::bloqueo(bool bloqueada) {
  BtNuevo->setEnabled(!bloqueada);
  if (!bloqueada) {
    // Once the lock is lifted the window asks for activation and keyboard focus again.
    activateWindow();
    setFocus();
  }
}

void TFMInstalarKOR::encima(bool si) {
  // Changing a window flag hides the window in Qt, so nothing is touched when the flag already has
  // the wanted value.
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == si) return;
  // Must be read before the flag changes, since the change itself hides the window. A window that
  // was hidden on purpose stays hidden.
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, si);
  if (visible) show();
}

void TFMInstalarKOR::oculta(bool si) { setVisible(!si); }

void TFMInstalarKOR::listando(bool si) {
  FSplash->setVisible(si);
  if (si) {
    // repaint() draws at once, without waiting for the event loop, so the splash and the window
    // are painted before this call returns to the operation.
    FSplash->repaint();
    repaint();
  }
}

void TFMInstalarKOR::instancias_cambiadas() {
  // The instance on the current row stays current when it is listed again.
  const QString actual = nombre_actual();
  const ListaInstancias& l = ops_->lista();
  muestra_filas(*SG1, l.datos());
  QStringList cabecera;
  for (int c = 0; c < SG1->columnCount(); ++c) cabecera << l.celda(0, c);
  SG1->setHorizontalHeaderLabels(cabecera);
  // An empty list leaves no row to hide.
  if (SG1->rowCount() > 0) SG1->setRowHidden(0, true);
  // Column widths take the header text into account but skip hidden rows, so the labels are set
  // and row 0 hidden first. Each column then gets 12 pixels of extra room.
  SG1->resizeColumnsToContents();
  for (int c = 0; c < SG1->columnCount(); ++c) SG1->setColumnWidth(c, SG1->columnWidth(c) + 12);
  if (!actual.isEmpty()) selecciona(actual);
}

void TFMInstalarKOR::selecciona(const QString& nombre) {
  const int f = ops_->lista().fila_de(nombre);
  // A name that is not listed leaves the current row as it is.
  if (f >= 0) SG1->setCurrentCell(f, 0);
}

void TFMInstalarKOR::repinta() { repaint(); }

// ---- start-up and close ------------------------------------------------------

bool TFMInstalarKOR::FormCreate() {
  primera_activacion_ = true;
  // The status bar and the file are attached before arranca, so its trace lines reach both. The
  // result of abre is not needed: without the file, lines still go to the bar.
  traza_.pon_barra(SBLog);
  traza_.abre(ruta_traza());
  return ops_->arranca();
}

void TFMInstalarKOR::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // The zero timer lets the show event finish and the event loop run before the listing begins.
  // Once the first activation is done, later shows, such as those from encima, schedule nothing.
  if (primera_activacion_) QTimer::singleShot(0, this, &TFMInstalarKOR::FormActivate);
}

void TFMInstalarKOR::FormActivate() {
  const bool primera = primera_activacion_;
  if (primera) {
    // Cleared before listar, so that a show during the listing does not queue a second one. The
    // local copy still tells the code below that this was the first activation.
    primera_activacion_ = false;
    ops_->listar();
  }
  // The listing may have ended the program; then neither the window nor the scripted actions go
  // on.
  if (terminado()) return;
  repaint();
  activateWindow();
  // Scripted operator actions start once the instances are listed.
  if (primera) programa_acciones(this, *dialogos_, op_.tras_accion);
}

void TFMInstalarKOR::closeEvent(QCloseEvent* e) {
  // A refused close changes nothing: the trace stays open and terminar is not emitted.
  if (ops_->ocupado()) {
    e->ignore();
    return;
  }
  FSplash->close();
  traza_.cierra();
  // A dated copy of the trace goes to the system's temporary folder.
  const QString tmp = QDir::tempPath();
  QDir().mkpath(tmp);
  const QString copia = QDir(tmp).filePath(
      QStringLiteral("Log.ins_") + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")));
  // QFile::copy refuses to overwrite, so a copy made within the same second is removed first. A
  // failed copy does not keep the window from closing.
  QFile::remove(copia);
  QFile::copy(ruta_traza(), copia);
  e->accept();
  emit terminar(0);
}

bool TFMInstalarKOR::eventFilter(QObject* objeto, QEvent* e) {
  if (objeto == I1 && e->type() == QEvent::MouseButtonDblClick) {
    dialogos_->mensaje(ops_->version_texto(), Dialogos::Icono::Informacion);
    // Returning true ends the event here, so the label does not see it.
    return true;
  }
  // Counts releases, so a double click on the title calls clic_titulo twice.
  if (objeto == StaticText1 && e->type() == QEvent::MouseButtonRelease) {
    ops_->clic_titulo();
    return true;
  }
  return QWidget::eventFilter(objeto, e);
}
