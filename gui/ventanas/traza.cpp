/*
 * Sends each trace line to the status bar and, if open, to a file, then holds the calling thread
 * for the pause. A failed or missing file does not stop tracing.
 */
#include "gui/ventanas/traza.h"

#include <QStatusBar>
#include <QThread>

Traza::Traza() : pausa_ms_(pausa_de_entorno()) {}

Traza::~Traza() { cierra(); }

bool Traza::abre(const QString& archivo) {
  cierra();
  ruta_ = archivo;
  archivo_.setFileName(archivo);
  return archivo_.open(QIODevice::WriteOnly | QIODevice::Append);
}

void Traza::cierra() {
  if (archivo_.isOpen()) archivo_.close();
}

QString Traza::linea(const QDateTime& momento, const QString& texto) {
  return momento.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")) + QStringLiteral("=>") + texto;
}

int Traza::pausa_de_entorno() {
  bool ok = false;
  const int v = qEnvironmentVariableIntValue("ZEV_PAUSA_TRAZA_MS", &ok);
  // Out-of-range values are not clamped: 70000 or -5 gives 1000, as does an unset variable.
  return ok && v >= 0 && v <= 60000 ? v : 1000;
}

void Traza::escribe(const QString& texto) {
  if (barra_) barra_->showMessage(texto);
  if (archivo_.isOpen()) {
    archivo_.write((linea(QDateTime::currentDateTime(), texto) + QLatin1Char('\n')).toUtf8());
    // Flushed per line, so the file is current during the pause.
    archivo_.flush();
  }
  // The line must be visible during the pause: paint now.
  if (barra_ && barra_->isVisible()) barra_->window()->repaint();
  if (pausa_ms_ > 0) QThread::msleep(static_cast<unsigned long>(pausa_ms_));
}
