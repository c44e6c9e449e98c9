// The scripted operator actions: each one is done with the widget's own
// input, the events a mouse or a keyboard would send, so the window reacts
// through the same handlers as for an operator.
#include "gui/ventanas/acciones_guion.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPointer>
#include <QTableWidget>
#include <QTimer>

#include "gui/ventanas/acciones_guion.h"

namespace {

// Sends a left-button mouse event at `punto` of `w`.
void raton(QWidget* w, QEvent::Type tipo, const QPoint& punto) {
  const Qt::MouseButtons botones = tipo == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton;
  QMouseEvent e(tipo, QPointF(punto), QPointF(w->mapToGlobal(punto)), Qt::LeftButton, botones, Qt::NoModifier);
  QCoreApplication::sendEvent(w, &e);
}

void clic(QWidget* w, const QPoint& punto) {
  raton(w, QEvent::MouseButtonPress, punto);
  raton(w, QEvent::MouseButtonRelease, punto);
}

void doble_clic(QWidget* w, const QPoint& punto) {
  QPointer<QWidget> vivo(w);
  clic(w, punto);
  if (vivo) raton(w, QEvent::MouseButtonDblClick, punto);
  if (vivo) raton(w, QEvent::MouseButtonRelease, punto);
}

// The column titled "Nombre" (header item or row-0 cell), else 0.
int columna_nombre(const QTableWidget& t) {
  for (int c = 0; c < t.columnCount(); ++c) {
    const QTableWidgetItem* h = t.horizontalHeaderItem(c);
    if (h && h->text() == QLatin1String("Nombre")) return c;
  }
  return 0;
}

bool elige_fila(QWidget* ventana, const QString& nombre) {
  for (QTableWidget* t : ventana->findChildren<QTableWidget*>()) {
    if (!t->isVisibleTo(ventana)) continue;
    const int c = columna_nombre(*t);
    for (int f = 0; f < t->rowCount(); ++f) {
      const QTableWidgetItem* i = t->item(f, c);
      if (i && i->text() == nombre && !t->isRowHidden(f)) {
        t->setCurrentCell(f, c);
        return true;
      }
    }
  }
  return false;
}

void tecla(QWidget* w, int codigo, const QString& texto) {
  QKeyEvent abajo(QEvent::KeyPress, codigo, Qt::NoModifier, texto);
  QCoreApplication::sendEvent(w, &abajo);
  QKeyEvent arriba(QEvent::KeyRelease, codigo, Qt::NoModifier, texto);
  QCoreApplication::sendEvent(w, &arriba);
}

// Types `valor` into `campo` key by key over what it holds (all of it
// selected and deleted first, so an empty value empties it), then takes the
// focus away: leaving the field is what runs its check. When the window is
// not the active one no focus change reaches the field, so the end of the
// editing is then signalled as the field itself does on leaving.
void teclea(QLineEdit* campo, const QString& valor) {
  QPointer<QLineEdit> vivo(campo);
  campo->setFocus(Qt::OtherFocusReason);
  campo->selectAll();
  tecla(campo, Qt::Key_Delete, QString());
  for (const QChar ch : valor) {
    if (!vivo) return;
    tecla(campo, ch.toUpper().unicode(), QString(ch));
  }
  if (!vivo) return;
  int fin = 0;
  const auto conexion = QObject::connect(campo, &QLineEdit::editingFinished, [&fin] { ++fin; });
  if (campo->hasFocus()) campo->clearFocus();
  if (vivo && fin == 0 && !campo->isReadOnly()) emit campo->editingFinished();
  QObject::disconnect(conexion);
}

// Runs one action line on `ventana`; false when it names nothing there.
bool ejecuta(QWidget* ventana, Dialogos& dialogos, const QString& linea) {
  const int dos_puntos = linea.indexOf(QLatin1Char(':'));
  const QString verbo = dos_puntos < 0 ? linea : linea.left(dos_puntos);
  const QString arg = dos_puntos < 0 ? QString() : linea.mid(dos_puntos + 1);
  const auto widget = [&](const QString& nombre) -> QWidget* {
    return nombre == ventana->objectName() ? ventana : ventana->findChild<QWidget*>(nombre);
  };

  if (verbo == QLatin1String("pulsa")) {
    auto* b = ventana->findChild<QAbstractButton*>(arg);
    dialogos.accion(linea, b != nullptr);
    if (b && b->isEnabled()) b->click();
    return b != nullptr;
  }
  if (verbo == QLatin1String("accion")) {
    auto* a = ventana->findChild<QAction*>(arg);
    dialogos.accion(linea, a != nullptr);
    if (a && a->isEnabled()) a->trigger();
    return a != nullptr;
  }
  if (verbo == QLatin1String("fila")) {
    const bool hay = elige_fila(ventana, arg);
    dialogos.accion(linea, hay);
    return hay;
  }
  if (verbo == QLatin1String("doble") || verbo == QLatin1String("clic")) {
    QWidget* w = widget(arg);
    dialogos.accion(linea, w != nullptr);
    if (!w) return false;
    QPoint punto = w->rect().center();
    if (auto* vista = qobject_cast<QAbstractItemView*>(w)) {
      w = vista->viewport();
      punto = vista->visualRect(vista->currentIndex()).center();
    }
    if (verbo == QLatin1String("doble")) {
      doble_clic(w, punto);
    } else {
      clic(w, punto);
    }
    return true;
  }
  if (verbo == QLatin1String("teclea")) {
    const int igual = arg.indexOf(QLatin1Char('='));
    auto* campo = igual < 0 ? nullptr : ventana->findChild<QLineEdit*>(arg.left(igual));
    dialogos.accion(linea, campo != nullptr);
    if (campo) teclea(campo, arg.mid(igual + 1));
    return campo != nullptr;
  }
  if (verbo == QLatin1String("cierra")) {
    dialogos.accion(linea, true);
    ventana->close();
    return true;
  }
  dialogos.accion(linea, false);
  return false;
}

}  // namespace

void ejecuta_acciones(QWidget* ventana, Dialogos& dialogos, const TrasAccion& tras) {
  // An action's waits handle events: a run scheduled earlier must not take
  // the lines that follow (the answers to this action's dialogs, or the
  // actions meant for after it) from inside it.
  static const char* const kEnCurso = "zev_acciones_en_curso";
  if (ventana->property(kEnCurso).toBool()) return;
  ventana->setProperty(kEnCurso, true);
  QPointer<QWidget> v(ventana);
  for (QString a = dialogos.siguiente_accion(); !a.isEmpty() && v; a = dialogos.siguiente_accion()) {
    ejecuta(v, dialogos, a);
    if (tras) tras(a);
  }
  if (v) v->setProperty(kEnCurso, false);
}

void programa_acciones(QWidget* ventana, Dialogos& dialogos, TrasAccion tras) {
  QPointer<QWidget> v(ventana);
  QTimer::singleShot(0, ventana, [v, &dialogos, tras = std::move(tras)] {
    if (v) ejecuta_acciones(v, dialogos, tras);
  });
}
