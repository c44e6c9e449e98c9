/*
 * Locates the service tool and quotes text for the shell script that runs it.
 */
#include "gui/comun/programas.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

QString ubica_zevsc(const QString& carpeta_programa) {
  const QFileInfo local(QDir(carpeta_programa).filePath(QStringLiteral("zevsc")));
  if (local.isFile() && local.isExecutable()) return local.absoluteFilePath();
  return QStandardPaths::findExecutable(QStringLiteral("zevsc"));
}

QString cita_sh(const QString& texto) {
  QString r = texto;
  // Closes the quotes, adds an escaped quote and reopens them: it's becomes 'it'\''s'.
  r.replace(QLatin1Char('\''), QLatin1String("'\\''"));
  return QLatin1Char('\'') + r + QLatin1Char('\'');
}
