// Traza - the trace routine of the two windows. Each line is shown in the
// window's status bar, appended to the trace file as
// "yyyy-mm-dd hh:nn:ss=>text" and flushed at once, the window is repainted,
// and the program pauses so that the operator can read the line: one second
// by default, the environment variable ZEV_PAUSA_TRAZA_MS sets it in
// milliseconds (0 for none).
#pragma once

#include <QDateTime>
#include <QFile>
#include <QString>

class QStatusBar;

class Traza {
 public:
  // Nothing is opened until abre().
  Traza();
  ~Traza();

  // Opens `archivo` for appending (created when missing). False on failure;
  // the trace then still reaches the status bar.
  bool abre(const QString& archivo);
  void cierra();
  bool abierta() const { return archivo_.isOpen(); }
  const QString& ruta() const { return ruta_; }

  // The status bar that shows the latest line (may be null).
  void pon_barra(QStatusBar* barra) { barra_ = barra; }
  void pon_pausa_ms(int ms) { pausa_ms_ = ms < 0 ? 0 : ms; }
  int pausa_ms() const { return pausa_ms_; }

  // Shows, writes, repaints and pauses.
  void escribe(const QString& texto);

  // The file line for `texto` at `momento`, without its line end.
  static QString linea(const QDateTime& momento, const QString& texto);
  // ZEV_PAUSA_TRAZA_MS when it holds a number from 0 to 60000, else 1000.
  static int pausa_de_entorno();

 private:
  QFile archivo_;
  QString ruta_;
  QStatusBar* barra_ = nullptr;
  int pausa_ms_;
};
