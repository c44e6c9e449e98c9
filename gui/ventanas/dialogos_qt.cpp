/*
 * Shows messages, questions, text entry and folder choice as modal Qt dialogs over the `padre`
 * window, so each call returns once the operator has answered. crea_dialogos decides once, when it
 * is called, whether callers get these or scripted answers.
 */
#include "gui/ventanas/dialogos_qt.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

void DialogosQt::mensaje(const QString& texto, Icono icono, const QString& titulo) {
  QMessageBox::Icon i = QMessageBox::NoIcon;
  switch (icono) {
    case Icono::Informacion: i = QMessageBox::Information; break;
    case Icono::Advertencia: i = QMessageBox::Warning; break;
    case Icono::Error: i = QMessageBox::Critical; break;
    case Icono::Pregunta: i = QMessageBox::Question; break;
    case Icono::Ninguno: break;
  }
  // An empty title falls back to the application's name.
  QMessageBox caja(i, titulo.isEmpty() ? QCoreApplication::applicationName() : titulo, texto,
                   QMessageBox::Ok, padre_);
  caja.exec();
}

bool DialogosQt::pregunta(const QString& titulo, const QString& texto) {
  QMessageBox caja(QMessageBox::Question, titulo, texto, QMessageBox::Yes | QMessageBox::No,
                   padre_);
  // Enter picks No, so a confirmation needs a deliberate Yes; Escape also counts as No.
  caja.setDefaultButton(QMessageBox::No);
  return caja.exec() == QMessageBox::Yes;
}

bool DialogosQt::entrada(const QString& titulo, const QString& indicacion, QString& valor) {
  bool ok = false;
  const QString r =
      QInputDialog::getText(padre_, titulo, indicacion, QLineEdit::Normal, valor, &ok);
  // On cancel `valor` keeps the caller's text.
  if (ok) valor = r;
  return ok;
}

QString DialogosQt::carpeta(const QString& titulo, const QString& inicio) {
  return QFileDialog::getExistingDirectory(padre_, titulo, inicio);
}

std::unique_ptr<Dialogos> crea_dialogos(QWidget* padre) {
  const QString guion = qEnvironmentVariable("ZEV_DIALOGOS_GUION");
  if (!guion.isEmpty()) return DialogosGuion::de_archivo(guion);
  return std::make_unique<DialogosQt>(padre);
}
