// LanzadorServicio - the commands on one service as ComandosZevsc runs them:
// one run of the service control tool `zevsc` per command, started directly
// with its argument list (no shell), waited for with an upper bound. A
// command counts as done only when the tool started, ended in time and ended
// with status 0.
#pragma once

#include <QString>
#include <QStringList>

class LanzadorServicio {
 public:
  // The longest wait for one command by default (the tool itself waits up
  // to 30 s for a start or a stop).
  static constexpr int kEsperaMs = 40000;

  // `zevsc`: the tool (ubica_zevsc()); `espera_ms`: the longest wait for one
  // command.
  explicit LanzadorServicio(QString zevsc, int espera_ms = kEsperaMs);

  // "failure NAME reset= 86400 actions= restart/1000/restart/1000/restart/1000"
  bool politica_reinicio(const QString& nombre);
  bool detener(const QString& nombre);
  bool iniciar(const QString& nombre);
  bool borrar(const QString& nombre);
  // "config NAME DisplayName= ALIAS"
  bool nombre_visible(const QString& nombre, const QString& alias);
  // "description NAME ALIAS"
  bool descripcion(const QString& nombre, const QString& alias);

  // Runs the tool with `argumentos`; true when it ended in time with status 0.
  bool ejecuta(const QStringList& argumentos);

  // The alias as it travels: one argument, without double quotes or the
  // listing's separator ";".
  static QString limpia_alias(const QString& alias);

  // Arguments and outcome of the latest command (for traces and tests).
  const QStringList& ultimos_argumentos() const { return ultimos_; }
  int ultimo_estado() const { return ultimo_estado_; }  // -1: not started / timed out / crashed

 private:
  QString zevsc_;
  int espera_ms_;
  QStringList ultimos_;
  int ultimo_estado_ = -1;
};
