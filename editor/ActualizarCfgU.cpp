/*
 * Drives the window in which an operator edits IP addresses, ports, debug level and inactivity
 * value of a configuration. FormCreate starts the editor object, loads its values into the fields
 * and selects the matching preset; it has to succeed before the form is of use. Edits go through
 * the field checks, which normalise the text and mark the form as modified. AceptarClick checks
 * what is pending, hands the field values to the editor and closes the window. The flags
 * modificado_, terminado_, cerrado_ and verificando_ tie these steps together: they decide whether
 * closing asks, how the application ends and when a check may run.
 */
#include "editor/ActualizarCfgU.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QVBoxLayout>

#include "editor/FPausa.h"
#include "gui/comun/texto_version.h"
#include "gui/ventanas/acciones_guion.h"
#include "gui/ventanas/vista_tabla.h"

namespace {

const char* const kArchivoTraza = "Log.cfg";
const char* const kOtro = "Otro";



// A field's value: the mask's blanks removed, and an address field left
// empty (only the mask's dots) as empty text.
QString valor_campo(const QLineEdit* e) {
  QString t = e->text().remove(QLatin1Char(' '));
  if (!t.isEmpty() && t.count(QLatin1Char('.')) == t.size()) t.clear();
  return t;
}

// The caller keeps ownership of dialogs it passes in. Without them a set is created and kept in
// propios, and the pointer returned stays valid only as long as that owner lives.
Dialogos* elige_dialogos(Dialogos* dados, std::unique_ptr<Dialogos>& propios, QWidget* padre) {
  if (dados) return dados;
  propios = crea_dialogos(padre);
  return propios.get();
}

}  // namespace

// The options are moved into opciones_, so the later initialisers read the member and not the
// emptied parameter. The editor and the command runner both write their trace through this form's
// traza().
TActualizarCfgF::TActualizarCfgF(TFPausa* pausa, OpcionesAjustel opciones, QWidget* padre)
    : QWidget(padre),
      pausa_(pausa),
      opciones_(std::move(opciones)),
      dialogos_(elige_dialogos(opciones_.dialogos, dialogos_propios_, this)),
      comandos_(opciones_.ruta_programa, [this](const QString& t) { traza(t); }, opciones_.espera_comando_ms),
      editor_(EditorCfg::Opciones{opciones_.argumentos, opciones_.ruta_programa,
                                  QStringLiteral("ZEVKOR - configuración de IPs y puertos"), opciones_.privilegios,
                                  opciones_.espera_detencion_ms, opciones_.espera_listado_ms},
              *dialogos_, comandos_, [this](const QString& t) { traza(t); }) {
  if (opciones_.ruta_programa.isEmpty()) opciones_.ruta_programa = QCoreApplication::applicationFilePath();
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

// ---- trace and messages -------------------------------------------------------

void TActualizarCfgF::traza(const QString& texto) { traza_.escribe(texto); }

void TActualizarCfgF::muestra(const QString& texto, Dialogos::Icono icono) {
  dialogos_->mensaje(texto, icono, windowTitle());
}

// Ends the application with code 1. Clearing modificado_ keeps close() from asking, and terminado_
// keeps closeEvent from calling quit(), which would ask for code 0 before exit(1) is reached.
void TActualizarCfgF::termina() {
  terminado_ = true;
  modificado_ = false;
  if (pausa_) pausa_->hide();
  close();
  QCoreApplication::exit(1);
}

// Marking the form as modified also enables Aceptar; clearing the mark leaves the button as it is.
void TActualizarCfgF::pon_modificado(bool si) {
  modificado_ = si;
  if (si) Aceptar->setEnabled(true);
}

// ---- start-up -------------------------------------------------------------------

bool TActualizarCfgF::FormCreate() {
  if (pausa_) {
    pausa_->show();
    // repaint() draws at once; a normal update would wait for the event loop, which does not run
    // before the editor starts below.
    pausa_->repaint();
  }
  traza_.abre(QLatin1String(kArchivoTraza));
  if (!editor_.arranca()) {
    terminado_ = true;
    if (pausa_) pausa_->hide();
    return false;
  }
  const ValoresEditor& v = editor_.valores();
  // Loading the stored role is not an operator's change, so the check box emits no signal here.
  Directo->blockSignals(true);
  Directo->setChecked(v.rol == QLatin1String("MCDIR"));
  Directo->blockSignals(false);
  MEIP1->setText(v.ip1);
  MEIP2->setText(v.ip2);
  MEPort1->setText(v.puerto1);
  MEPort2->setText(v.puerto2);
  MEPort3->setText(v.puerto3);

  // The preset the central fields match is selected; "Otro" (applied) when none.
  const int elegido = ambientes().cuenta() == 0 ? -1 : editor_.ambiente_de(valores_de_campos());
  QStringList items = ambientes().nombres();
  items << QLatin1String(kOtro);
  pon_items(items);
  // With three presets the list has four items, and no match selects index 3, "Otro". The
  // selection is silent, so for "Otro" the click handler is called by hand to open the central
  // fields.
  selecciona(elegido >= 0 ? elegido : static_cast<int>(items.size()) - 1);
  if (elegido < 0) RDAmbienteClick();

  MEIPS1->setText(v.ip_local);
  MEPortS1->setText(v.local1);
  MEPortS2->setText(v.local2);
  MEPortS3->setText(v.local3);
  pon_debug(v.debug);
  MEInactividad->setText(v.test);
  // The form counts as modified from the start: Aceptar is enabled, and closing without accepting
  // asks first.
  pon_modificado(true);

  if (pausa_) pausa_->hide();
  // Changing a window flag hides the window in Qt, so show() has to come after it.
  setWindowFlag(Qt::WindowStaysOnTopHint, false);
  show();
  programa_acciones(this, *dialogos_);
  return true;
}

// Sizes the field to its value before setting the text, because a narrower mask would cut it. A
// level in range gets three digits; "12345" is out of range and gets five, "50" still gets three.
// The "; " at the end of the mask makes the space its blank character.
void TActualizarCfgF::pon_debug(const QString& valor) {
  const bool en_rango = Verificador::debug(valor).ok;
  const int cifras = en_rango ? 3 : std::max(3, static_cast<int>(valor.size()));
  MEDebug->setInputMask(QString(cifras, QLatin1Char('0')) + QStringLiteral("; "));
  MEDebug->setMaxLength(cifras);
  QString ayuda = QString::fromUtf8(kAyudaDebug);
  if (!en_rango)
    ayuda += QStringLiteral("\nEl nivel guardado ") + valor +
             QStringLiteral(" está fuera del rango del editor (de 200 a 999): se conserva sin cambios "
                            "salvo que ingrese otro.");
  MEDebug->setToolTip(ayuda);
  MEDebug->setText(valor);
}

// ---- environment choice ------------------------------------------------------------

void TActualizarCfgF::pon_items(const QStringList& items) {
  // buttons() returns a copy of the list, so removing from the group does not disturb the loop.
  for (QAbstractButton* b : RDAmbienteItems->buttons()) {
    RDAmbienteItems->removeButton(b);
    delete b;
  }
  auto* columna_items = static_cast<QVBoxLayout*>(RDAmbiente->layout());
  for (int i = 0; i < items.size(); ++i) {
    auto* b = new QRadioButton(items[i], RDAmbiente);
    b->setObjectName(QStringLiteral("RDAmbiente_%1").arg(i));
    b->installEventFilter(this);
    // Inserting at i keeps the buttons in list order, ahead of whatever else the layout holds. The
    // same i is the button's id, so ItemIndex() can index the presets directly.
    columna_items->insertWidget(i, b);
    RDAmbienteItems->addButton(b, i);
  }
}

void TActualizarCfgF::selecciona(int indice) {
  // Blocks the group's signals, not those of the button. An index without a button leaves the
  // selection as it was.
  const QSignalBlocker bloqueo(RDAmbienteItems);
  if (QAbstractButton* b = RDAmbienteItems->button(indice)) b->setChecked(true);
}

int TActualizarCfgF::ItemIndex() const { return RDAmbienteItems->checkedId(); }

// Fields filled from a preset are read-only and take focus only by click, so Tab and Enter pass
// over them. Being read-only also exempts them from the checks.
void TActualizarCfgF::centrales_editables(bool si) {
  for (QLineEdit* e : {MEIP1, MEIP2, MEPort1, MEPort2, MEPort3}) {
    e->setReadOnly(!si);
    e->setFocusPolicy(si ? Qt::StrongFocus : Qt::ClickFocus);
  }
}

// A preset overwrites the central fields and locks them; "Otro", or no selection at all (-1),
// leaves their text and opens them for typing. Focus then goes to the first field that can be
// edited.
void TActualizarCfgF::RDAmbienteClick() {
  const int i = ItemIndex();
  traza(QStringLiteral("ItemIndex=") + QString::number(i) + QStringLiteral(", lista.count=") +
        QString::number(ambientes().cuenta()));
  if (i >= 0 && !es_otro(i)) {
    const TAmbRec& a = ambientes()[i];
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
  if (campo == MEDebug) {
    pon_debug(v.valor);  // a level typed in range gives the field its usual width
  } else {
    campo->setText(v.valor);
  }
  pon_modificado(true);
  return true;
}

// Text set by the program is not marked as edited, so loaded and preset values are not checked;
// only typing makes a field due.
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

// Stops at the first wrong field, so the operator sees one message at a time with the focus on the
// field it refers to.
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
  // Starts from the editor's values so that members without a text field here, such as rol, keep
  // what they had. The state of Directo is passed to acepta() separately.
  ValoresEditor v = editor_.valores();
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
      // Cleared before close(), or closeEvent would ask the same question again.
      modificado_ = false;
    }
    close();
    return true;
  }
  return false;
}

// Sees the keys of the filtered widgets before they do, so Enter and Escape act the same wherever
// the focus is.
bool TActualizarCfgF::eventFilter(QObject* objeto, QEvent* evento) {
  if (evento->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(evento);
    if (FormKeyDown(k->key(), k->modifiers())) return true;
  } else if (objeto == I1 && evento->type() == QEvent::MouseButtonDblClick) {
    I1DblClick();
    // Stops the double-click here; passed on, it could reach the form and bring up its other
    // message too.
    return true;
  }
  return QWidget::eventFilter(objeto, evento);
}

void TActualizarCfgF::keyPressEvent(QKeyEvent* evento) {
  if (!FormKeyDown(evento->key(), evento->modifiers())) QWidget::keyPressEvent(evento);
}

void TActualizarCfgF::mouseDoubleClickEvent(QMouseEvent*) { FormDblClick(); }

void TActualizarCfgF::FormDblClick() { muestra(version_texto(), Dialogos::Icono::Informacion); }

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
  // With the answer given, a further close event does not ask again.
  modificado_ = false;
  evento->accept();
  // FormClose: the trace ends and so does the application (the visible
  // window is not its main form).
  if (!cerrado_) {
    // The trace is closed and the quit requested once, even if more close events arrive. After
    // termina() no quit is sent, as that path sets its own exit code.
    cerrado_ = true;
    traza_.cierra();
    if (!terminado_) QCoreApplication::quit();
  }
}

// ---- Aceptar -------------------------------------------------------------------------------

void TActualizarCfgF::AceptarClick() {
  Aceptar->setEnabled(false);
  // A value typed and not yet checked (the button takes no focus from the
  // field) is checked before anything is done.
  if (!verifica_todo()) {
    Aceptar->setEnabled(true);
    return;
  }
  // Reads the fields after the checks, so acepta() receives the normalised values.
  const EditorCfg::Resultado r =
      editor_.acepta(valores_de_campos(), Directo->isChecked(), modificado_, es_otro(ItemIndex()));
  muestra_filas(*SG1, r.listado);
  if (r.fin) {
    termina();
    return;
  }
  // If the editor reports changes still pending, close() asks before leaving, and a No keeps the
  // window open.
  modificado_ = r.modificado;
  close();
}
