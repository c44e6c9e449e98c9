/*
 * Makes the listing by writing a small shell script and running it. ejecuta() drives the sequence:
 * drop the old CSV, write the script, run it, wait. Both files have fixed names in carpeta_, so
 * only one listing may run per folder at a time. They stay there after success or failure until
 * borra_script() and borra_csv() are called.
 */
#include "gui/comun/listado_servicios.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>

#include "gui/comun/programas.h"

const char* const ListadoServicios::kPatron = "%KOR%";

ListadoServicios::ListadoServicios(QString carpeta, QString zevsc, Trazador traza)
    : carpeta_(std::move(carpeta)), zevsc_(std::move(zevsc)), traza_(std::move(traza)) {}

QString ListadoServicios::ruta_script() const {
  return QDir(carpeta_).filePath(QStringLiteral("script.sh"));
}

QString ListadoServicios::ruta_csv() const {
  return QDir(carpeta_).filePath(QStringLiteral("output.csv"));
}

// The paths are quoted, so a tool at /a b/zevsc becomes '/a b/zevsc' and stays one word.
QString ListadoServicios::texto_script(const QString& zevsc, const QString& csv) {
  // A missing tool is left to the shell, which then ends with status 127.
  const QString programa = zevsc.isEmpty() ? QStringLiteral("zevsc") : cita_sh(zevsc);
  return QStringLiteral("#!/bin/sh\n") +
         QStringLiteral("# Installed agent services as CSV: Nombre;Alias;Path;Version;Proceso\n") +
         programa + QStringLiteral(" list \"") + QLatin1String(kPatron) + QStringLiteral("\" > ") +
         cita_sh(csv) + QLatin1Char('\n');
}

bool ListadoServicios::ejecuta(int espera_ms) {
  auto traza = [this](const char* t) {
    // An empty std::function throws when called, so a missing tracer is skipped.
    if (traza_) traza_(QString::fromUtf8(t));
  };
  // A listing that fails must not leave an earlier result to be read as new.
  borra_csv();

  traza("Armando PS 1");
  const QString texto = texto_script(zevsc_, ruta_csv());
  traza("Armando PS 2");
  traza("Armando PS 3");
  traza("Guardando PS");
  QFile f(ruta_script());
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
  const QByteArray datos = texto.toUtf8();
  const bool escrito = f.write(datos) == datos.size();
  // Flushes the script to disk before the shell reads it.
  f.close();
  if (!escrito) return false;

  traza("Convirtiendo a array ...");
  const QStringList argumentos = {ruta_script()};
  traza("Ejecuta PS");
  QProcess sh;
  sh.setProcessChannelMode(QProcess::ForwardedErrorChannel);
  sh.setStandardOutputFile(QProcess::nullDevice());
  // The script is an argument of /bin/sh, so it needs no execute permission.
  sh.start(QStringLiteral("/bin/sh"), argumentos);
  if (!sh.waitForStarted(espera_ms)) return false;
  if (!sh.waitForFinished(espera_ms)) {
    sh.kill();
    sh.waitForFinished(5000);
    return false;
  }
  // The tool's status is the script's. The redirection creates output.csv before the tool runs, so
  // the file's presence does not prove success; this result does.
  return sh.exitStatus() == QProcess::NormalExit && sh.exitCode() == 0;
}

void ListadoServicios::borra_script() const { QFile::remove(ruta_script()); }

void ListadoServicios::borra_csv() const { QFile::remove(ruta_csv()); }
