#include "editor/ActualizarCfgU.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QThread>
#include <QVBoxLayout>

#include "editor/FPausa.h"
#include "editor/logo.h"
#include "gui/comun/lanzador_servicio.h"
#include "gui/comun/listado_servicios.h"
#include "gui/comun/programas.h"
#include "gui/comun/tabla_csv.h"
#include "gui/comun/texto_version.h"

namespace {

const char* const kArchivoCfg = "ZEVKOR.cfg";
const char* const kArchivoAmbientes = "Ambientes.cfg";
const char* const kArchivoTraza = "Log.cfg";
const char* const kOtro = "Otro";

// LCL masks "999.999.999.999", "999999", "999" and "9" (optional digits)
// are Qt's "000..." (optional digits); the blank character is a space.
const char* const kMascaraIp = "000.000.000.000; ";
const char* const kMascaraPuerto = "000000; ";

QLabel* etiqueta(QWidget* padre, const char* nombre, const QString& texto, const QRect& r) {
  auto* l = new QLabel(texto, padre);
  l->setObjectName(QLatin1String(nombre));
  l->setAlignment(Qt::AlignCenter);
  QFont f = l->font();
  f.setBold(true);
  l->setFont(f);
  l->setGeometry(r);
  return l;
}

QLineEdit* campo(QWidget* padre, const char* nombre, const char* mascara, int largo,
                 const QString& ayuda, const QString& indicacion, const QRect& r) {
  auto* e = new QLineEdit(padre);
  e->setObjectName(QLatin1String(nombre));
  e->setInputMask(QLatin1String(mascara));
  e->setMaxLength(largo);
  e->setToolTip(ayuda);
  e->setPlaceholderText(indicacion);
  e->setGeometry(r);
  return e;
}

// A field's value: the mask's blanks removed, and an address field left
// empty (only the mask's dots) as empty text.
QString valor_campo(const QLineEdit* e) {
  QString t = e->text().remove(QLatin1Char(' '));
  if (!t.isEmpty() && t.count(QLatin1Char('.')) == t.size()) t.clear();
  return t;
}

// The folder part of a listed command line, up to and including the last
// slash or backslash.
QString carpeta_de(const QString& ruta) {
  const int i = std::max(ruta.lastIndexOf(QLatin1Char('/')), ruta.lastIndexOf(QLatin1Char('\\')));
  return i < 0 ? QString() : ruta.left(i + 1);
}

// Column of the listing titled `titulo`, or `defecto` when no title matches.
int columna(const QTableWidget& g, const char* titulo, int defecto) {
  for (int c = 0; c < g.columnCount(); ++c)
    if (texto_celda(g, 0, c) == QLatin1String(titulo)) return c;
  return defecto;
}

}  // namespace

TActualizarCfgF::TActualizarCfgF(TFPausa* pausa, OpcionesAjustel opciones, QWidget* padre)
    : QWidget(padre), pausa_(pausa), opciones_(std::move(opciones)) {
  if (opciones_.ruta_programa.isEmpty()) opciones_.ruta_programa = QCoreApplication::applicationFilePath();
  if (!opciones_.privilegios) opciones_.privilegios = es_administrador;
  if (opciones_.dialogos) {
    dialogos_ = opciones_.dialogos;
  } else {
    dialogos_propios_ = crea_dialogos(this);
    dialogos_ = dialogos_propios_.get();
  }
  avisos_.traza = [this](const QString& t) { traza(t); };
  avisos_.muestra = [this](const QString& t) {
    muestra_y_traza(t, t.startsWith(QLatin1String("ERROR")) ? Dialogos::Icono::Error
                                                            : Dialogos::Icono::Advertencia);
  };
  crea_componentes();
  traza_.pon_barra(SBLog);
}

TActualizarCfgF::~TActualizarCfgF() {
  // The components outlive this part of the object (QWidget deletes them
  // later) and a field that loses the focus then would call its handler:
  // they stop reaching the form now.
  for (QObject* o : findChildren<QObject*>()) {
    o->disconnect(this);
    o->removeEventFilter(this);
  }
}

void TActualizarCfgF::crea_componentes() {
  setObjectName(QStringLiteral("ActualizarCfgF"));
  setWindowTitle(QStringLiteral("ZEVKOR - configuración de IPs y puertos"));
  setFixedSize(800, 517);
  // On top while loading; FormCreate gives the normal style back.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);

  StaticText5 = etiqueta(this, "StaticText5", QStringLiteral("Configuración de ZEVKOR"),
                         QRect(170, 16, 460, 34));
  QFont titulo = StaticText5->font();
  titulo.setItalic(true);
  titulo.setPointSize(18);
  StaticText5->setFont(titulo);
  StaticText5->setStyleSheet(QStringLiteral("color: navy;"));

  I1 = new QLabel(this);
  I1->setObjectName(QStringLiteral("I1"));
  I1->setGeometry(24, 12, 110, 110);
  I1->setPixmap(logo_ajustel(110));
  I1->installEventFilter(this);

  RDAmbiente = new QGroupBox(QStringLiteral("Ambiente central"), this);
  RDAmbiente->setObjectName(QStringLiteral("RDAmbiente"));
  RDAmbiente->setToolTip(
      QStringLiteral("Elija un ambiente predefinido u \"Otro\", para modificar los valores"));
  RDAmbiente->setGeometry(24, 140, 200, 300);
  auto* columna_items = new QVBoxLayout(RDAmbiente);
  columna_items->addStretch(1);
  RDAmbienteItems = new QButtonGroup(RDAmbiente);
  RDAmbienteItems->setObjectName(QStringLiteral("RDAmbienteItems"));
  connect(RDAmbienteItems, &QButtonGroup::idToggled, this, [this](int, bool marcado) {
    if (marcado) RDAmbienteClick();
  });

  const int x1 = 250, x2 = 530, w = 250, h = 28;
  StaticText1 = etiqueta(this, "StaticText1", QStringLiteral(" IPs centrales"), QRect(x1, 70, w, 22));
  StaticText3 = etiqueta(this, "StaticText3", QStringLiteral("Puertos centrales"), QRect(x2, 70, w, 22));
  MEIP1 = campo(this, "MEIP1", kMascaraIp, 15, QStringLiteral("1era. dirección IP hacia Orvane"),
                QStringLiteral("Primera IP de ZEV"), QRect(x1, 96, w, h));
  MEIP2 = campo(this, "MEIP2", kMascaraIp, 15, QStringLiteral("2da. dirección IP hacia el Orvane"),
                QStringLiteral("Primera IP de ZEV"), QRect(x1, 130, w, h));
  MEPort1 = campo(this, "MEPort1", kMascaraPuerto, 6,
                  QStringLiteral("Ingrese el puerto remoto del servicio principal o directa"),
                  QStringLiteral("Puerto ZEV de directa o principal"), QRect(x2, 96, w, h));
  MEPort2 = campo(this, "MEPort2", kMascaraPuerto, 6,
                  QStringLiteral("Ingrese el puerto remoto del servicio de recupero"), QString(),
                  QRect(x2, 130, w, h));
  MEPort3 = campo(this, "MEPort3", kMascaraPuerto, 6,
                  QStringLiteral("Ingrese el puerto remoto del servicio de refresh o broadcast"),
                  QString(), QRect(x2, 164, w, h));
  Directo = new QCheckBox(QStringLiteral("Directo"), this);
  Directo->setObjectName(QStringLiteral("Directo"));
  Directo->setToolTip(QStringLiteral("Indica si se conecta directo a los servicios centrales."));
  Directo->setGeometry(x1, 166, w, h);
  connect(Directo, &QCheckBox::stateChanged, this, [this](int) { DirectoChange(); });

  StaticText2 = etiqueta(this, "StaticText2", QStringLiteral("IP local"), QRect(x1, 214, w, 22));
  StaticText4 = etiqueta(this, "StaticText4", QStringLiteral("Puertos locales"), QRect(x2, 214, w, 22));
  MEIPS1 = campo(this, "MEIPS1", kMascaraIp, 15, QStringLiteral("Dirección IP local donde escuchar al MC"),
                 QStringLiteral("Dirección IP local"), QRect(x1, 240, w, h));
  MEPortS1 = campo(this, "MEPortS1", kMascaraPuerto, 6, QStringLiteral("Ingrese el puerto local de directa"),
                   QStringLiteral("Puerto local de directa o principal"), QRect(x2, 240, w, h));
  MEPortS2 = campo(this, "MEPortS2", kMascaraPuerto, 6, QStringLiteral("Ingrese el puerto local de recupero"),
                   QStringLiteral("Puerto local de recupero o refresh"), QRect(x2, 274, w, h));
  MEPortS3 = campo(this, "MEPortS3", kMascaraPuerto, 6, QStringLiteral("Ingrese el puerto local de refresh"),
                   QStringLiteral("Puerto local de broadcast o refresh"), QRect(x2, 308, w, h));

  StaticText6 = etiqueta(this, "StaticText6", QStringLiteral("Nivel de debug"), QRect(x1, 350, w, 22));
  MEDebug = campo(this, "MEDebug", "000; ", 3,
                  QStringLiteral("Ingrese el nivel de debug. Sólo modifique esto si se lo solicita Orvane"),
                  QStringLiteral("Nivel de debug"), QRect(x1 + 75, 376, 100, h));
  StaticText7 = etiqueta(this, "StaticText7", QStringLiteral("Test inactividad "), QRect(x2, 350, w, 22));
  MEInactividad = campo(this, "MEInactividad", "0; ", 1,
                        QStringLiteral("Indique si probar inactividad.  Sólo modifique esto si se lo solicita Orvane."),
                        QString(), QRect(x2 + 100, 376, 50, h));

  Aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
  Aceptar->setObjectName(QStringLiteral("Aceptar"));
  Aceptar->setToolTip(QStringLiteral("Presione este botón para confirmar los cambios"));
  Aceptar->setGeometry(340, 430, 120, 36);
  Aceptar->setFocusPolicy(Qt::ClickFocus);  // no tab stop
  Aceptar->setEnabled(false);
  connect(Aceptar, &QPushButton::clicked, this, [this] { AceptarClick(); });

  SBLog = new QStatusBar(this);
  SBLog->setObjectName(QStringLiteral("SBLog"));
  SBLog->setSizeGripEnabled(false);
  SBLog->setGeometry(0, 517 - 24, 800, 24);

  SG1 = new QTableWidget(this);
  SG1->setObjectName(QStringLiteral("SG1"));
  SG1->setGeometry(0, 0, 10, 10);
  SG1->setEnabled(false);
  SG1->setVisible(false);

  // The central fields start read-only and out of the tab order.
  centrales_editables(false);

  for (QLineEdit* e : {MEIP1, MEIP2, MEIPS1})
    connect(e, &QLineEdit::editingFinished, this, [this, e] { MEIP1EditingDone(e); });
  for (QLineEdit* e : {MEPort1, MEPort2, MEPort3, MEPortS1, MEPortS2, MEPortS3})
    connect(e, &QLineEdit::editingFinished, this, [this, e] { MEPort1EditingDone(e); });
  connect(MEDebug, &QLineEdit::editingFinished, this, [this] { MEDebugEditingDone(); });
  connect(MEInactividad, &QLineEdit::editingFinished, this, [this] { MEInactividadEditingDone(); });

  // Keyboard preview: the form sees every key of its controls first.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

// ---- trace and messages -------------------------------------------------------

void TActualizarCfgF::traza(const QString& texto) { traza_.escribe(texto); }

void TActualizarCfgF::muestra(const QString& texto, Dialogos::Icono icono) {
  dialogos_->mensaje(texto, icono, windowTitle());
}

void TActualizarCfgF::muestra_y_traza(const QString& texto, Dialogos::Icono icono) {
  traza(texto);
  muestra(texto, icono);
}

void TActualizarCfgF::termina() {
  terminado_ = true;
  modificado_ = false;
  if (pausa_) pausa_->hide();
  close();
  QCoreApplication::exit(1);
}

void TActualizarCfgF::pon_modificado(bool si) {
  modificado_ = si;
  if (si) Aceptar->setEnabled(true);
}

// ---- start-up -------------------------------------------------------------------

bool TActualizarCfgF::FormCreate() {
  if (pausa_) {
    pausa_->show();
    pausa_->repaint();
  }
  traza_.abre(QLatin1String(kArchivoTraza));
  traza(QStringLiteral("Inicia configurador en ") + QDir::currentPath() + QStringLiteral(" => ") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss")));

  const TextoVersion version = texto_version(opciones_.ruta_programa);
  version_texto_ = version.texto;
  valores_.version = version.version_producto;
  traza(version_texto_);

  if (!opciones_.privilegios()) {
    muestra_y_traza(QStringLiteral("ERROR debe tener privilegios de administrador"), Dialogos::Icono::Error);
    terminado_ = true;
    if (pausa_) pausa_->hide();
    return false;
  }

  instalador_ = !opciones_.argumentos.isEmpty() && opciones_.argumentos.first() == QLatin1String("instalador");
  traza(QStringLiteral("Instalador= ") + (instalador_ ? QStringLiteral("-1") : QStringLiteral("0")));

  pon_items(QStringList());
  if (ambientes_.cargar(QLatin1String(kArchivoAmbientes), avisos_) == Ambientes::Resultado::Fatal) {
    terminado_ = true;
    if (pausa_) pausa_->hide();
    return false;
  }
  pon_items(ambientes_.nombres());

  const QString cfg = QLatin1String(kArchivoCfg);
  switch (ConfigZevkor::cargar(cfg, valores_)) {
    case ConfigZevkor::Resultado::Cargado:
      break;
    case ConfigZevkor::Resultado::SinSeccion:
      muestra_y_traza(QStringLiteral("ERROR: ") + cfg +
                          QStringLiteral(" no existe la secciòn ZEVKOR, el programa terminará"),
                      Dialogos::Icono::Error);
      terminado_ = true;
      if (pausa_) pausa_->hide();
      return false;
    case ConfigZevkor::Resultado::Ilegible:
      muestra_y_traza(QStringLiteral("ERROR: cargando ") + cfg + QStringLiteral(", el programa termina"),
                      Dialogos::Icono::Error);
      terminado_ = true;
      if (pausa_) pausa_->hide();
      return false;
  }
  Directo->blockSignals(true);
  Directo->setChecked(valores_.rol == QLatin1String("MCDIR"));
  Directo->blockSignals(false);

  MEIP1->setText(valores_.ip1);
  MEIP2->setText(valores_.ip2);
  MEPort1->setText(valores_.puerto1);
  MEPort2->setText(valores_.puerto2);
  MEPort3->setText(valores_.puerto3);
  selecciona(-1);

  QStringList items = ambientes_.nombres();
  items << QLatin1String(kOtro);
  if (ambientes_.cuenta() == 0) {
    pon_items(items);
    selecciona(static_cast<int>(items.size()) - 1);
    RDAmbienteClick();
  } else {
    int elegido = -1;
    const auto numero = [](QLineEdit* e) { return valor_campo(e).toInt(); };
    for (int i = 0; i < ambientes_.cuenta(); ++i) {
      const TAmbRec& a = ambientes_[i];
      traza(QStringLiteral("Comparando: ") + valor_campo(MEIP1) + QLatin1Char('=') + a.ip1 +
            QStringLiteral(", ") + valor_campo(MEIP2) + QLatin1Char('=') + a.ip2 + QStringLiteral(", ") +
            valor_campo(MEPort1) + QLatin1Char('=') + QString::number(a.puerto1) + QStringLiteral(", ") +
            valor_campo(MEPort2) + QLatin1Char('=') + QString::number(a.puerto2) + QStringLiteral(", ") +
            valor_campo(MEPort3) + QLatin1Char('=') + QString::number(a.puerto3));
      if (valor_campo(MEIP1) == a.ip1 && valor_campo(MEIP2) == a.ip2 && numero(MEPort1) == a.puerto1 &&
          numero(MEPort2) == a.puerto2 && numero(MEPort3) == a.puerto3)
        elegido = i;
    }
    pon_items(items);
    if (elegido >= 0) {
      selecciona(elegido);
    } else {
      selecciona(static_cast<int>(items.size()) - 1);
      RDAmbienteClick();
    }
  }

  MEIPS1->setText(valores_.ip_local);
  MEPortS1->setText(valores_.local1);
  MEPortS2->setText(valores_.local2);
  MEPortS3->setText(valores_.local3);
  MEDebug->setText(valores_.debug);
  MEInactividad->setText(valores_.test);
  pon_modificado(true);

  if (pausa_) pausa_->hide();
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  show();
  programa_acciones(this, *dialogos_);
  return true;
}

// ---- environment choice ------------------------------------------------------------

void TActualizarCfgF::pon_items(const QStringList& items) {
  for (QAbstractButton* b : RDAmbienteItems->buttons()) {
    RDAmbienteItems->removeButton(b);
    delete b;
  }
  auto* columna_items = static_cast<QVBoxLayout*>(RDAmbiente->layout());
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], RDAmbiente);
    b->setObjectName(QStringLiteral("RDAmbiente_%1").arg(i));
    b->installEventFilter(this);
    columna_items->insertWidget(i, b);
    RDAmbienteItems->addButton(b, i);
  }
}

void TActualizarCfgF::selecciona(int indice) {
  const QSignalBlocker bloqueo(RDAmbienteItems);
  if (indice < 0) {
    RDAmbienteItems->setExclusive(false);
    for (QAbstractButton* b : RDAmbienteItems->buttons()) b->setChecked(false);
    RDAmbienteItems->setExclusive(true);
    return;
  }
  if (QAbstractButton* b = RDAmbienteItems->button(indice)) b->setChecked(true);
}

int TActualizarCfgF::ItemIndex() const { return RDAmbienteItems->checkedId(); }

void TActualizarCfgF::centrales_editables(bool si) {
  for (QLineEdit* e : {MEIP1, MEIP2, MEPort1, MEPort2, MEPort3}) {
    e->setReadOnly(!si);
    e->setFocusPolicy(si ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

void TActualizarCfgF::RDAmbienteClick() {
  const int i = ItemIndex();
  traza(QStringLiteral("ItemIndex=") + QString::number(i) + QStringLiteral(", lista.count=") +
        QString::number(ambientes_.cuenta()));
  if (i >= 0 && !es_otro(i)) {
    const TAmbRec& a = ambientes_[i];
    centrales_editables(false);
    MEIP1->setText(a.ip1);
    MEIP2->setText(a.ip2);
    MEPort1->setText(QString::number(a.puerto1));
    MEPort2->setText(QString::number(a.puerto2));
    MEPort3->setText(QString::number(a.puerto3));
    MEIPS1->setFocus();
  } else {
    centrales_editables(true);
    MEIP1->setFocus();
  }
  Aceptar->setEnabled(true);
  pon_modificado(true);
}

// ---- field checks ---------------------------------------------------------------------

bool TActualizarCfgF::verifica_campo(QLineEdit* campo, const Verificacion& v) {
  if (!v.ok) {
    // The message box and the focus going back make other fields (and this
    // one) lose the focus: their checks wait until this one is over, or two
    // wrong fields would call each other back without end.
    verificando_ = true;
    muestra(v.mensaje, Dialogos::Icono::Error);
    campo->setFocus();
    verificando_ = false;
    return false;
  }
  campo->setText(v.valor);
  pon_modificado(true);
  return true;
}

bool TActualizarCfgF::a_verificar(const QLineEdit* campo) const {
  return !verificando_ && campo->isModified() && !campo->isReadOnly();
}

void TActualizarCfgF::MEIP1EditingDone(QLineEdit* campo) {
  if (a_verificar(campo)) verifica_campo(campo, Verificador::ip(campo->text()));
}

void TActualizarCfgF::MEPort1EditingDone(QLineEdit* campo) {
  if (a_verificar(campo)) verifica_campo(campo, Verificador::puerto(campo->text()));
}

void TActualizarCfgF::MEDebugEditingDone() {
  if (a_verificar(MEDebug)) verifica_campo(MEDebug, Verificador::debug(MEDebug->text()));
}

void TActualizarCfgF::MEInactividadEditingDone() {
  if (a_verificar(MEInactividad))
    verifica_campo(MEInactividad, Verificador::inactividad(MEInactividad->text()));
}

void TActualizarCfgF::DirectoChange() { pon_modificado(true); }

bool TActualizarCfgF::verifica_todo() {
  // Only what the operator typed since the last check (a successful check
  // writes the value back, which clears the field's edited mark).
  const auto pendiente = [this](QLineEdit* e) { return a_verificar(e); };
  for (QLineEdit* e : {MEIP1, MEIP2, MEIPS1})
    if (pendiente(e) && !verifica_campo(e, Verificador::ip(e->text()))) return false;
  for (QLineEdit* e : {MEPort1, MEPort2, MEPort3, MEPortS1, MEPortS2, MEPortS3})
    if (pendiente(e) && !verifica_campo(e, Verificador::puerto(e->text()))) return false;
  if (pendiente(MEDebug) && !verifica_campo(MEDebug, Verificador::debug(MEDebug->text()))) return false;
  return !pendiente(MEInactividad) ||
         verifica_campo(MEInactividad, Verificador::inactividad(MEInactividad->text()));
}

ValoresEditor TActualizarCfgF::valores_de_campos() const {
  const auto t = valor_campo;
  ValoresEditor v = valores_;
  v.ip1 = t(MEIP1);
  v.ip2 = t(MEIP2);
  v.puerto1 = t(MEPort1);
  v.puerto2 = t(MEPort2);
  v.puerto3 = t(MEPort3);
  v.ip_local = t(MEIPS1);
  v.local1 = t(MEPortS1);
  v.local2 = t(MEPortS2);
  v.local3 = t(MEPortS3);
  v.debug = t(MEDebug);
  v.test = t(MEInactividad);
  return v;
}

// ---- keys, double-clicks, closing --------------------------------------------------------

bool TActualizarCfgF::FormKeyDown(int tecla, Qt::KeyboardModifiers modificadores) {
  if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
    focusNextPrevChild(!(modificadores & Qt::ShiftModifier));
    return true;
  }
  if (tecla == Qt::Key_Escape) {
    if (modificado_) {
      if (!dialogos_->pregunta(QStringLiteral("Confirmar"), QStringLiteral("Abandona los cambios"))) return true;
      modificado_ = false;
    }
    close();
    return true;
  }
  return false;
}

bool TActualizarCfgF::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(evento);
    if (FormKeyDown(k->key(), k->modifiers())) return true;
  } else if (objeto == I1 && evento->type() == QEvent::MouseButtonDblClick) {
    I1DblClick();
    return true;
  }
  return QWidget::eventFilter(objeto, evento);
}

void TActualizarCfgF::keyPressEvent(QKeyEvent* evento) {
  if (!FormKeyDown(evento->key(), evento->modifiers())) QWidget::keyPressEvent(evento);
}

void TActualizarCfgF::mouseDoubleClickEvent(QMouseEvent*) { FormDblClick(); }

void TActualizarCfgF::FormDblClick() { muestra(version_texto_, Dialogos::Icono::Informacion); }

void TActualizarCfgF::I1DblClick() {
  muestra(texto_version(opciones_.ruta_programa).texto, Dialogos::Icono::Informacion);
}

void TActualizarCfgF::closeEvent(QCloseEvent* evento) {
  // FormCloseQuery: a modified form closes only on a Yes.
  if (modificado_ &&
      !dialogos_->pregunta(QStringLiteral("Confirmar"), QStringLiteral("Abandona los cambios"))) {
    evento->ignore();
    return;
  }
  modificado_ = false;
  evento->accept();
  // FormClose: the trace ends and so does the application (the visible
  // window is not its main form).
  if (!cerrado_) {
    cerrado_ = true;
    traza_.cierra();
    if (!terminado_) QCoreApplication::quit();
  }
}

// ---- Aceptar -------------------------------------------------------------------------------

void TActualizarCfgF::IngreseDescripcion(QString& alias) {
  QString texto = alias;
  if (dialogos_->entrada(QStringLiteral("Descripción"), QStringLiteral("Ingrese una descripción del servicio"),
                         texto)) {
    traza(QStringLiteral("Nueva descripción => ") + texto);
    alias = LanzadorServicio::limpia_alias(texto);
  }
}

void TActualizarCfgF::agrega_ambiente(const ValoresEditor& v) {
  QString nombre;
  if (!dialogos_->entrada(QStringLiteral("Nuevo ambiente"), QStringLiteral("Ingrese nombre del nuevo ambiente"),
                          nombre))
    return;
  nombre = nombre.trimmed();
  if (nombre.isEmpty()) return;
  // The name becomes a LISTA entry and a section name: a comma or a bracket
  // would turn it into other presets (without addresses, which stops the
  // next start-up) or break the file.
  if (nombre.contains(QLatin1Char(',')) || nombre.contains(QLatin1Char('[')) ||
      nombre.contains(QLatin1Char(']'))) {
    muestra_y_traza(nombre + QStringLiteral(" no es un nombre de ambiente válido (sin \",\", \"[\" ni \"]\")"),
                    Dialogos::Icono::Error);
    return;
  }
  if (ambientes_.cargada() && ambientes_.busca(nombre) >= 0) {
    muestra_y_traza(QStringLiteral("Ambiente existente"), Dialogos::Icono::Advertencia);
    return;
  }
  if (!Ambientes::crea_o_extiende(QLatin1String(kArchivoAmbientes), nombre, v.ip1 + QLatin1Char(',') + v.ip2,
                                  v.puerto1 + QLatin1Char(',') + v.puerto2 + QLatin1Char(',') + v.puerto3,
                                  avisos_))
    muestra_y_traza(QStringLiteral("ERROR guardando ") + QLatin1String(kArchivoAmbientes), Dialogos::Icono::Error);
}

void TActualizarCfgF::AceptarClick() {
  Aceptar->setEnabled(false);
  // A value typed and not yet checked (the button takes no focus from the
  // field) is checked before anything is done.
  if (!verifica_todo()) {
    Aceptar->setEnabled(true);
    return;
  }
  traza(QStringLiteral("Aguarde . . ."));

  // Step 2: the listing of the installed services into SG1.
  const QString carpeta_programa = QFileInfo(opciones_.ruta_programa).absolutePath();
  const QString zevsc = ubica_zevsc(carpeta_programa);
  ListadoServicios listado(carpeta_programa, zevsc, [this](const QString& t) { traza(t); });
  if (!listado.ejecuta(opciones_.espera_listado_ms)) {
    listado.borra_script();
    muestra_y_traza(QStringLiteral("ERROR buscando instalaciones previas.\r\nPor favor, avise a sistemas"),
                    Dialogos::Icono::Error);
    termina();
    return;
  }
  TablaCsv tabla;
  SG1->clear();
  SG1->setRowCount(0);
  SG1->setColumnCount(0);
  if (tabla.carga(listado.ruta_csv())) {
    tabla.llena(*SG1);
    traza(QStringLiteral("CargarGrilla, comando OK (") + QString::number(SG1->rowCount()) + QStringLiteral(", ") +
          QString::number(SG1->columnCount()) + QLatin1Char(')'));
  } else {
    traza(QStringLiteral("CargarGrilla, comando OK?. No se generó el archivo de salida"));
  }

  // Step 3: this instance's row, by the folder of its program.
  traza(QStringLiteral("Finally ..."));
  traza(QStringLiteral("Liberando ..."));
  listado.borra_script();
  int fila = -1;
  if (SG1->columnCount() >= 2) {
    const int c_path = columna(*SG1, "Path", 2);
    const QString aqui = QDir::currentPath() + QLatin1Char('/');
    for (int r = 1; r < SG1->rowCount(); ++r) {
      const QString carpeta = carpeta_de(texto_celda(*SG1, r, c_path));
      traza(carpeta + QStringLiteral("<=>") + aqui);
      if (carpeta == aqui) {
        fila = r;
        break;
      }
    }
  }

  LanzadorServicio sc(zevsc, opciones_.espera_comando_ms);
  QString nombre;
  bool arrancar = false;  // step 9 runs
  if (fila >= 0) {
    nombre = texto_celda(*SG1, fila, columna(*SG1, "Nombre", 0));
    QString alias = texto_celda(*SG1, fila, columna(*SG1, "Alias", 1));
    const bool detenido = texto_celda(*SG1, fila, columna(*SG1, "Proceso", 4)).trimmed() == QLatin1String("0");

    // Step 4: restart policy.
    traza(QStringLiteral("Modificando propiedades del restart"));
    if (!sc.politica_reinicio(nombre)) {
      muestra_y_traza(QStringLiteral("ERROR actualizando SCM =>") + nombre, Dialogos::Icono::Error);
    } else if (!instalador_) {  // step 5: the installer stops and starts the service itself
      // Step 6: stop (a service the listing shows stopped needs none; the
      // tool would refuse it as not started).
      traza(QStringLiteral("Deteniendo stop ") + nombre);
      if (!detenido && !sc.detener(nombre)) {
        muestra_y_traza(QStringLiteral("ERROR deteniendo el servicio (stop) => ") + nombre, Dialogos::Icono::Error);
      } else {
        // Step 7: pause, description, display name and description.
        if (opciones_.espera_detencion_ms > 0)
          QThread::msleep(static_cast<unsigned long>(opciones_.espera_detencion_ms));
        IngreseDescripcion(alias);
        traza(QStringLiteral("Actualizando alias [") + alias + QLatin1Char(']'));
        if (!sc.nombre_visible(nombre, alias)) {
          traza(QStringLiteral("ERROR actualizando el DisplayName =>") + alias);
          muestra(QStringLiteral("Atención: no pudo actualizarse el DisplayName =>") + alias,
                  Dialogos::Icono::Advertencia);
        }
        if (!sc.descripcion(nombre, alias)) {
          traza(QStringLiteral("ERROR actualizando la descripción =>") + alias);
          muestra(QStringLiteral("Atención: no pudo actualizarse la descripción =>") + alias,
                  Dialogos::Icono::Advertencia);
        }
        arrancar = true;
      }
    }
  }

  // Step 8: the configuration (saved even when no service step ran).
  if (modificado_) {
    const ValoresEditor v = valores_de_campos();
    QString error;
    if (ConfigZevkor::guardar(QLatin1String(kArchivoCfg), v, Directo->isChecked(), QDateTime::currentDateTime(),
                              nullptr, &error)) {
      valores_ = v;
      if (es_otro(ItemIndex())) agrega_ambiente(v);
      modificado_ = false;
    } else {
      muestra_y_traza(QStringLiteral("ERROR guardando ") + QLatin1String(kArchivoCfg) + QStringLiteral(": ") + error,
                      Dialogos::Icono::Error);
    }
  } else {
    muestra_y_traza(QStringLiteral("No hubo cambios"), Dialogos::Icono::Informacion);
  }

  // Step 9: start, only after the configuration has been written.
  if (arrancar) {
    traza(QStringLiteral("Iniciando start ") + nombre);
    if (!sc.iniciar(nombre))
      muestra_y_traza(QStringLiteral("ERROR iniciando el servicio => ") + nombre, Dialogos::Icono::Error);
  }

  // Step 10.
  close();
}
