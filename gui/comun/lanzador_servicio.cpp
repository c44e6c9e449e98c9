/*
 * Builds an argument list for each service command and runs the tool on it, blocking the caller
 * until it ends or the wait runs out. The commands all go through ejecuta(), which keeps the
 * arguments and status of the latest run, so they must be read before the next command. Those that
 * carry an alias pass it through limpia_alias() first.
 */
#include "gui/comun/lanzador_servicio.h"

#include <QProcess>

LanzadorServicio::LanzadorServicio(QString zevsc, int espera_ms)
    : zevsc_(std::move(zevsc)), espera_ms_(espera_ms) {}

QString LanzadorServicio::limpia_alias(const QString& alias) {
  QString r = alias;
  r.remove(QLatin1Char('"'));
  r.remove(QLatin1Char(';'));
  return r;
}

bool LanzadorServicio::ejecuta(const QStringList& argumentos) {
  ultimos_ = argumentos;
  // Reset before the early returns, so that a failure never shows the previous command's status.
  ultimo_estado_ = -1;
  if (zevsc_.isEmpty()) return false;
  QProcess p;
  p.setStandardOutputFile(QProcess::nullDevice());
  p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  p.start(zevsc_, argumentos);
  if (!p.waitForStarted(espera_ms_)) return false;
  // Starting and finishing each get the full wait, so a command can take longer than espera_ms_ in
  // total.
  if (!p.waitForFinished(espera_ms_)) {
    p.kill();
    // Gives the killed process time to be reaped before `p` is destroyed.
    p.waitForFinished(5000);
    return false;
  }
  if (p.exitStatus() != QProcess::NormalExit) return false;
  ultimo_estado_ = p.exitCode();
  return ultimo_estado_ == 0;
}

bool LanzadorServicio::politica_reinicio(const QString& nombre) {
  return ejecuta({QStringLiteral("failure"), nombre, QStringLiteral("reset="), QStringLiteral("86400"),
                  QStringLiteral("actions="),
                  QStringLiteral("restart/1000/restart/1000/restart/1000")});
}

bool LanzadorServicio::detener(const QString& nombre) {
  return ejecuta({QStringLiteral("stop"), nombre});
}

bool LanzadorServicio::iniciar(const QString& nombre) {
  return ejecuta({QStringLiteral("start"), nombre});
}

bool LanzadorServicio::borrar(const QString& nombre) {
  return ejecuta({QStringLiteral("delete"), nombre});
}

bool LanzadorServicio::nombre_visible(const QString& nombre, const QString& alias) {
  return ejecuta({QStringLiteral("config"), nombre, QStringLiteral("DisplayName="), limpia_alias(alias)});
}

bool LanzadorServicio::descripcion(const QString& nombre, const QString& alias) {
  return ejecuta({QStringLiteral("description"), nombre, limpia_alias(alias)});
}
