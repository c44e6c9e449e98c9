/*
 * Gives the installer tests an isolated setup in three stages. The constructor fills the folders
 * under one temporary root and publishes them as environment variables, which child processes
 * started later through ejecuta inherit. The queries then run the listing tool and parse its
 * semicolon-separated rows, except the restart policy, which is read straight from the registry
 * folder. The destructor stops running services while that registry is still the one in the
 * environment. Environment and current directory belong to the whole process, so two machines
 * alive at once would overwrite each other's settings.
 */
#include "maquina_instalador.h"

#include "platform/service/embebido/registro_servicios.h"

#include <stdlib.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QThread>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

namespace instalador_prueba {

QByteArray lee(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void escribe(const QString& ruta, const QByteArray& datos) {
  QFile f(ruta);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(datos);
}

// A Salida left at estado -1 with empty text means the program did not start, crashed or overran
// espera_ms; output it had already written is dropped. Otherwise texto mixes standard output and
// standard error.
Salida ejecuta(const QString& programa, const QStringList& args, int espera_ms) {
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(programa, args);
  Salida s;
  if (!p.waitForFinished(espera_ms) || p.exitStatus() != QProcess::NormalExit) {
    // Killing and then waiting reaps the child before the QProcess is destroyed.
    p.kill();
    p.waitForFinished(5000);
    return s;
  }
  s.estado = p.exitCode();
  s.texto = QString::fromUtf8(p.readAll());
  return s;
}

Maquina::Maquina() : carpeta_anterior_(QDir::currentPath()) {
  QDir d(raiz());
  d.mkpath("dist");
  d.mkpath("tmp");
  d.mkpath("scm");
  ::setenv("ZEVSCM_DIR", registro().toUtf8().constData(), 1);
  ::setenv("TMPDIR", temporal().toUtf8().constData(), 1);
  // The instances live in this root-owned 0700 folder under /tmp: trusted
  // from here down (the test hook), /tmp itself is not.
  ::setenv("ZEVSCM_RAIZ_PRUEBA", raiz().toUtf8().constData(), 1);
  // The 3-second pauses of the installer shrink; stops and starts stay bounded.
  ::setenv("ZEV_ESPERA_SERVICIO_MS", "50", 1);
  ::setenv("ZEV_LIMITE_ESPERA_MS", "20000", 1);
  ::setenv("ZEV_PAUSA_TRAZA_MS", "0", 1);
  QStringList programas = {DESPLIEX_BIN, TRAMEX_BIN, ZEVSC_BIN};
#ifdef AJUSTEL_BIN
  programas << AJUSTEL_BIN;
#endif
  for (const QString& p : programas) {
    const QString destino = distribucion() + "/" + QFileInfo(p).fileName();
    QFile::copy(p, destino);
  }
  for (const char* f : {"ZEVKOR.cfg", "Ambientes.cfg"})
    QFile::copy(QString(TRAMEX_SOURCE_DIR) + "/installer/modelo/" + f, distribucion() + "/" + f);
  // The temporary QFile closes at the end of the statement, leaving an empty trace for traza() to
  // read.
  QFile(distribucion() + "/Log.ins").open(QIODevice::WriteOnly);
  // The editor the installer runs presses its "Aceptar" once it is loaded.
  QFile guion_editor(raiz() + "/guion_ajustel");
  if (guion_editor.open(QIODevice::WriteOnly)) guion_editor.write("pulsa:Aceptar\n");
  ::setenv("ZEV_DIALOGOS_GUION_AJUSTEL", guion_editor.fileName().toUtf8().constData(), 1);
  QDir::setCurrent(distribucion());
}

Maquina::~Maquina() {
  // The process leaves dist before dir_ is destroyed and removes the tree.
  QDir::setCurrent(carpeta_anterior_);
  const Salida l = zevsc({"list"});
  for (const QString& linea : l.texto.split('\n')) {
    const QStringList c = linea.split(';');
    // Rows have five fields: name, alias, program, version, process. "0" marks a stopped service
    // and "Proceso" the heading, so only a row ending in something like 4711 gets a stop.
    if (c.size() == 5 && c[4] != "0" && c[4] != "Proceso") zevsc({"stop", c[0]});
  }
  ::unsetenv("TMPDIR");
  ::unsetenv("ZEVSCM_RAIZ_PRUEBA");
}

QString Maquina::instala_a_mano(const QString& nombre, const QString& carpeta) {
  const QString r = raiz() + "/" + carpeta;
  QDir d;
  d.mkpath(r + "/bin");
  d.mkpath(r + "/log");
  d.mkpath(r + "/tmp");
  QFile::copy(TRAMEX_BIN, r + "/bin/Tramex");
  QFile::copy(distribucion() + "/ZEVKOR.cfg", r + "/bin/ZEVKOR.cfg");
  QFile id(r + "/KOR.id");
  if (id.open(QIODevice::WriteOnly)) id.write("0000003333\n");
  // The exit status is dropped, so a failed registration shows up later as an empty fila().
  ejecuta(r + "/bin/Tramex", {nombre, "-i2"});
  return r;
}

Salida Maquina::zevsc(const QStringList& args) const { return ejecuta(ZEVSC_BIN, args); }

QStringList Maquina::fila(const QString& nombre) const {
  for (const QString& linea : zevsc({"list"}).texto.split('\n')) {
    const QStringList c = linea.split(';');
    if (c.size() == 5 && c[0] == nombre) return c;
  }
  return {};
}

// Gives -1 when the service is not listed and 0 when it is listed but stopped.
long Maquina::proceso(const QString& nombre) const {
  const QStringList c = fila(nombre);
  return c.isEmpty() ? -1 : c[4].toLong();
}

bool Maquina::politica_reinicio(const QString& nombre, int& reset_s, std::vector<int>& retardos_ms) const {
  ZEV::RegistroServicios reg(registro().toStdString());
  ZEV::RegistroServicio r;
  // On a failed read both output arguments keep the caller's values.
  if (reg.leer(nombre.toStdString(), r) != 0) return false;
  reset_s = r.acciones.periodo_reset_s;
  retardos_ms = r.acciones.retardos_ms;
  return true;
}

bool Maquina::espera(const std::function<bool()>& listo, int ms) {
  QElapsedTimer t;
  t.start();
  // The condition is tested before the clock, so one that already holds succeeds even with ms at
  // 0.
  while (!listo()) {
    if (t.elapsed() >= ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(20);
  }
  return true;
}

QString Maquina::traza() const {
  QFile f(distribucion() + "/Log.ins");
  f.open(QIODevice::ReadOnly);
  return QString::fromUtf8(f.readAll());
}

QString Maquina::textos() const {
  // Multiline mode lets ^ match at each line start, so every stamp goes, not just the first.
  static const QRegularExpression fecha("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d=>",
                                        QRegularExpression::MultilineOption);
  return "\n" + traza().remove(fecha);
}

}  // namespace instalador_prueba
