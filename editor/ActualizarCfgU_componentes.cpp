// TActualizarCfgF: the components, their settings and their signals.
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "editor/ActualizarCfgU.h"
#include "editor/logo.h"

namespace {

// LCL masks "999.999.999.999", "999999", "999" and "9" (optional digits)
// are Qt's "000..." (optional digits); the blank character is a space.
const char* const kMascaraIp = "000.000.000.000; ";
// The mask only limits which characters can be typed, so 999999 fits although it is no valid port;
// judging the value is left to the handlers that run on editingFinished.
const char* const kMascaraPuerto = "000000; ";

// The parent owns the label through Qt's object tree, so the returned pointer is only for placing
// and changing it and must not be deleted by hand.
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

// Every part of the field's look is fixed here except its check: the caller connects
// editingFinished itself, because addresses, ports, debug level and inactivity each go to a
// different handler.
QLineEdit* campo(QWidget* padre, const char* nombre, const char* mascara, int largo,
                 const QString& ayuda, const QString& indicacion, const QRect& r) {
  auto* e = new QLineEdit(padre);
  e->setObjectName(QLatin1String(nombre));
  e->setInputMask(QLatin1String(mascara));
  // With a mask in force Qt takes the length limit from the mask itself, so widening a field needs
  // a longer mask and not just a larger `largo`; the two are kept equal, as in "000; " with 3.
  e->setMaxLength(largo);
  e->setToolTip(ayuda);
  e->setPlaceholderText(indicacion);
  e->setGeometry(r);
  return e;
}

}  // namespace

// Gives the component pointers their objects, so it must run before any method that touches a
// field. The order at the end matters: `centrales_editables` needs the central fields to exist,
// and the closing loop puts the key filter only on the children found at that moment, so a control
// created later needs its own filter.
void TActualizarCfgF::crea_componentes() {
  setObjectName(QStringLiteral("ActualizarCfgF"));
  setWindowTitle(QStringLiteral("ZEVKOR - configuración de IPs y puertos"));
  // The positions below are absolute and count on this size; a change here means moving the
  // controls and the status bar too.
  setFixedSize(800, 517);
  // On top while loading; FormCreate gives the normal style back.
  setWindowFlag(Qt::WindowStaysOnTopHint, true);

  StaticText5 = etiqueta(this, "StaticText5", QStringLiteral("Configuración de ZEVKOR"),
                         QRect(170, 16, 460, 34));
  // Starts from the label's own font, which keeps the bold set by `etiqueta` while italics and
  // size are added.
  QFont titulo = StaticText5->font();
  titulo.setItalic(true);
  titulo.setPointSize(18);
  StaticText5->setFont(titulo);
  StaticText5->setStyleSheet(QStringLiteral("color: navy;"));

  I1 = new QLabel(this);
  I1->setObjectName(QStringLiteral("I1"));
  I1->setGeometry(24, 12, 110, 110);
  I1->setPixmap(logo_ajustel(110));
  // QLabel has no double-click signal, so the filter lets the window see that event on the logo.
  // The closing loop installs the same filter again; Qt then moves it to the front and does not
  // call it twice.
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
  // Changing the selection emits this twice, once for the button that goes off and once for the
  // one that goes on; testing `marcado` runs the handler once. Code that checks a button emits it
  // as well, not just the operator's click.
  connect(RDAmbienteItems, &QButtonGroup::idToggled, this, [this](int, bool marcado) {
    if (marcado) RDAmbienteClick();
  });

  // Two columns of equal width: 250 to 500 and 530 to 780, which leaves 20 pixels to the right
  // edge. Fields in a column are 34 pixels apart (96, 130, 164).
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
  // stateChanged also comes when code sets the box, so filling the form from the configuration can
  // run `DirectoChange` too.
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
  // Centred under its label: 250 + 75 gives 325 to 425, with its middle at 375, the same as the
  // label's 250 to 500.
  MEDebug = campo(this, "MEDebug", "000; ", 3, QString::fromUtf8(kAyudaDebug), QStringLiteral("Nivel de debug"),
                  QRect(x1 + 75, 376, 100, h));
  StaticText7 = etiqueta(this, "StaticText7", QStringLiteral("Test inactividad "), QRect(x2, 350, w, 22));
  MEInactividad = campo(this, "MEInactividad", "0; ", 1,
                        QStringLiteral("Indique si probar inactividad.  Sólo modifique esto si se lo solicita Orvane."),
                        QString(), QRect(x2 + 100, 376, 50, h));

  Aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
  Aceptar->setObjectName(QStringLiteral("Aceptar"));
  Aceptar->setToolTip(QStringLiteral("Presione este botón para confirmar los cambios"));
  Aceptar->setGeometry(340, 430, 120, 36);
  // The button still takes focus on a click, and that matters: the field being edited loses focus
  // first, so its editingFinished check runs before `AceptarClick`.
  Aceptar->setFocusPolicy(Qt::ClickFocus);  // no tab stop
  Aceptar->setEnabled(false);
  connect(Aceptar, &QPushButton::clicked, this, [this] { AceptarClick(); });

  SBLog = new QStatusBar(this);
  SBLog->setObjectName(QStringLiteral("SBLog"));
  SBLog->setSizeGripEnabled(false);
  // A plain QWidget has no reserved place for a status bar as QMainWindow has, so it is pinned by
  // hand to the last 24 pixels.
  SBLog->setGeometry(0, 517 - 24, 800, 24);

  SG1 = new QTableWidget(this);
  SG1->setObjectName(QStringLiteral("SG1"));
  SG1->setGeometry(0, 0, 10, 10);
  SG1->setEnabled(false);
  SG1->setVisible(false);

  // The central fields start read-only and out of the tab order.
  centrales_editables(false);

  // editingFinished comes on Enter and on loss of focus, so a handler can be called again for a
  // field that has not changed. Each lambda copies its own `e`, which tells the shared handler
  // which field to check.
  for (QLineEdit* e : {MEIP1, MEIP2, MEIPS1})
    connect(e, &QLineEdit::editingFinished, this, [this, e] { MEIP1EditingDone(e); });
  for (QLineEdit* e : {MEPort1, MEPort2, MEPort3, MEPortS1, MEPortS2, MEPortS3})
    connect(e, &QLineEdit::editingFinished, this, [this, e] { MEPort1EditingDone(e); });
  connect(MEDebug, &QLineEdit::editingFinished, this, [this] { MEDebugEditingDone(); });
  connect(MEInactividad, &QLineEdit::editingFinished, this, [this] { MEInactividadEditingDone(); });

  // Keyboard preview: the form sees every key of its controls first.
  for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

