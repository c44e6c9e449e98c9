// TFMInstalarKOR: the window, start-up and close, the lock, the listing.
#include "installer/TFMInstalarKOR.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QEventLoop>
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

#include "gui/comun/lanzador_servicio.h"
#include "gui/comun/listado_servicios.h"
#include "gui/comun/programas.h"
#include "gui/comun/tabla_csv.h"
#include "gui/comun/texto_version.h"
#include "installer/GrillaInstancias.h"
#include "installer/TFSplash.h"
#include "installer/logo_instalador.h"

namespace {

// A number of milliseconds from the environment, within [0, maximo].
int ms_de_entorno(const char* variable, int defecto, int maximo) {
  bool ok = false;
  const int v = qEnvironmentVariableIntValue(variable, &ok);
  return ok && v >= 0 && v <= maximo ? v : defecto;
}

QAction* item(QMenu* menu, const char* nombre, const char* texto, const char* sugerencia) {
  QAction* a = menu->addAction(QString::fromUtf8(texto));
  a->setObjectName(QString::fromUtf8(nombre));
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
      op_(std::move(opciones)),
      // The 3-second pauses between listings, and how long a stop or a start
      // may take before it counts as failed.
      pausa_servicio_ms_(ms_de_entorno("ZEV_ESPERA_SERVICIO_MS", 3000, 60000)),
      limite_espera_ms_(ms_de_entorno("ZEV_LIMITE_ESPERA_MS", 60000, 3600000)) {
  if (op_.ruta_programa.isEmpty()) op_.ruta_programa = QCoreApplication::applicationFilePath();
  carpeta_programa_ = QFileInfo(op_.ruta_programa).absolutePath();
  dialogos_ = op_.dialogos ? std::move(op_.dialogos) : crea_dialogos(this);
  if (!op_.privilegios) op_.privilegios = es_administrador;
  construye();
  grilla_ = std::make_unique<GrillaInstancias>(*SG1);
  zevsc_ = ubica_zevsc(carpeta_programa_);
  lanzador_ = std::make_unique<LanzadorServicio>(zevsc_);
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
  connect(BtNuevo, &QPushButton::clicked, this, &TFMInstalarKOR::BtNuevoClick);

  Panel1 = new QFrame(this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  SG1 = new QTableWidget(Panel1);
  SG1->setObjectName(QStringLiteral("SG1"));
  SG1->setColumnCount(GrillaInstancias::kColumnas);
  SG1->verticalHeader()->hide();  // no fixed column
  SG1->setSelectionBehavior(QAbstractItemView::SelectRows);
  SG1->setSelectionMode(QAbstractItemView::SingleSelection);
  SG1->setEditTriggers(QAbstractItemView::NoEditTriggers);
  SG1->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
  QFont fg = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  fg.setBold(true);
  SG1->setFont(fg);
  SG1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(SG1, &QTableWidget::cellDoubleClicked, this, [this] { SG1DblClick(); });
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
  connect(PUM1MIDet, &QAction::triggered, this, &TFMInstalarKOR::PUM1MIDetClick);
  connect(PUM1MRun, &QAction::triggered, this, &TFMInstalarKOR::PUM1MRunClick);
  connect(PUM1MRem, &QAction::triggered, this, &TFMInstalarKOR::PUM1MRemClick);
  connect(PUM1Conf, &QAction::triggered, this, &TFMInstalarKOR::PUM1ConfClick);
  connect(PUM1MAct, &QAction::triggered, this, &TFMInstalarKOR::PUM1MActClick);
  connect(CambiarAlias, &QAction::triggered, this, &TFMInstalarKOR::CambiarAliasClick);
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

  if (const QScreen* s = QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - rect().center());
}

QString TFMInstalarKOR::ruta_traza() const {
  return QDir(carpeta_programa_).filePath(QStringLiteral("Log.ins"));
}

// ---- trace, messages, lock -------------------------------------------------

void TFMInstalarKOR::traza(const QString& texto) { traza_.escribe(texto); }

void TFMInstalarKOR::error(const QString& texto) {
  dialogos_->mensaje(texto, Dialogos::Icono::Error);
  traza(texto);
}

bool TFMInstalarKOR::confirma(const QString& texto) {
  return dialogos_->pregunta(QStringLiteral("Confirmación"), texto);
}

void TFMInstalarKOR::bloquea() {
  ocupado_ = true;
  const int f = SG1->currentRow();
  seleccionado_ = f >= 1 ? grilla_->celda(f, GrillaInstancias::kNombre) : QString();
  fila_original_ = f;
  BtNuevo->setEnabled(false);
  traza(QStringLiteral("Bloqueado."));
}

void TFMInstalarKOR::desbloquea() {
  ocupado_ = false;
  BtNuevo->setEnabled(true);
  activateWindow();
  setFocus();
  traza(QStringLiteral("Desbloqueado."));
}

void TFMInstalarKOR::pon_encima(bool encima) {
  if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == encima) return;
  const bool visible = isVisible();
  setWindowFlag(Qt::WindowStaysOnTopHint, encima);
  if (visible) show();
}

void TFMInstalarKOR::termina(int codigo) {
  terminado_ = true;
  emit terminar(codigo);
}

void TFMInstalarKOR::espera(int ms) {
  QEventLoop bucle;
  QTimer::singleShot(ms, &bucle, &QEventLoop::quit);
  bucle.exec();
}

int TFMInstalarKOR::fila_seleccionada() const { return grilla_->fila_de(seleccionado_); }

QString TFMInstalarKOR::dato(int columna) const {
  const int f = fila_seleccionada();
  return f < 0 ? QString() : grilla_->celda(f, columna);
}

// ---- start-up and close ------------------------------------------------------

bool TFMInstalarKOR::FormCreate() {
  ocupado_ = false;
  nuevo_ = false;
  primera_activacion_ = true;
  const TextoVersion v = texto_version(op_.ruta_programa);
  texto_version_ = v.texto;
  version_ = v.version_producto;

  traza_.pon_barra(SBLog);
  traza_.abre(ruta_traza());
  traza(QStringLiteral("Inicia instalador => ") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss")));
  traza(texto_version_);
  traza(QStringLiteral("Controlando privilegios necesarios."));
  if (!op_.privilegios()) {
    error(QStringLiteral("ERROR debe tener privilegios de administrador"));
    terminado_ = true;
    return false;
  }
  traza(QStringLiteral("Privilegios aceptables."));
  origen_ = QDir::currentPath();
  traza(QStringLiteral("Carpeta origen => ") + origen_);
  return true;
}

void TFMInstalarKOR::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (primera_activacion_) QTimer::singleShot(0, this, &TFMInstalarKOR::FormActivate);
}

void TFMInstalarKOR::FormActivate() {
  const bool primera = primera_activacion_;
  if (primera) {
    primera_activacion_ = false;
    CargarGrilla();
  }
  if (terminado_) return;
  repaint();
  activateWindow();
  // Scripted clicks ("pulsa:NAME") start once the instances are listed.
  if (primera) programa_acciones(this, *dialogos_);
}

void TFMInstalarKOR::closeEvent(QCloseEvent* e) {
  if (ocupado_) {
    e->ignore();
    return;
  }
  FSplash->close();
  traza_.cierra();
  // A dated copy of the trace goes to the system's temporary folder.
  const QString tmp = QDir::tempPath();
  QDir().mkpath(tmp);
  const QString copia = QDir(tmp).filePath(
      QStringLiteral("Log.ins_") +
      QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss")));
  QFile::remove(copia);
  QFile::copy(ruta_traza(), copia);
  e->accept();
  emit terminar(0);
}

bool TFMInstalarKOR::eventFilter(QObject* objeto, QEvent* e) {
  if (objeto == I1 && e->type() == QEvent::MouseButtonDblClick) {
    I1DblClick();
    return true;
  }
  if (objeto == StaticText1 && e->type() == QEvent::MouseButtonRelease) {
    StaticText1Click();
    return true;
  }
  return QWidget::eventFilter(objeto, e);
}

void TFMInstalarKOR::I1DblClick() {
  dialogos_->mensaje(texto_version_, Dialogos::Icono::Informacion);
}

void TFMInstalarKOR::StaticText1Click() { ++clicks_titulo_; }

// ---- the listing -------------------------------------------------------------

bool TFMInstalarKOR::CargarGrilla() {
  pon_encima(false);
  FSplash->show();
  FSplash->repaint();
  repaint();
  grilla_->limpia();
  traza(QStringLiteral("Cargando grilla, parametro (") + op_.ruta_programa + QStringLiteral(")."));

  ListadoServicios listado(carpeta_programa_, zevsc_, [this](const QString& t) { traza(t); });
  bool ok = true;
  if (!listado.ejecuta()) {
    error(QStringLiteral("ERROR buscando instalaciones previas.\r\nPor favor, avise a sistemas"));
    ok = false;
  } else if (QFileInfo::exists(listado.ruta_csv())) {
    TablaCsv tabla;
    tabla.carga(listado.ruta_csv());
    grilla_->llena(tabla);
    traza(QStringLiteral("CargarGrilla, comando OK (%1, %2)").arg(SG1->rowCount()).arg(SG1->columnCount()));
  } else {
    error(QStringLiteral("CargarGrilla, comando OK?.\r\nPor favor, avise a sistemas"));
    ok = false;
  }
  if (!ok) FSplash->hide();

  traza(QStringLiteral("Finally ..."));
  grilla_->completa();
  repaint();
  traza(QStringLiteral("Liberando ..."));
  if (clicks_titulo_ <= 4) {
    listado.borra_script();
    listado.borra_csv();
  }
  if (!ok) {
    termina(1);
    return false;
  }

  FSplash->hide();
  traza(QStringLiteral("Encontrados  => ") + QString::number(grilla_->instancias()));
  // Inside an operation (a wait re-listing) an empty listing only ends the wait.
  if (grilla_->instancias() == 0 && !ocupado_) {
    BtNuevoClick();
    if (grilla_->instancias() == 0 && !terminado_) {
      termina(0);
      return false;
    }
  }
  pon_encima(true);
  return !terminado_;
}
