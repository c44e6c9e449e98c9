/*
 * Runs the editor as a child process and blocks the caller in a local event loop, so window events
 * are still handled until the child ends. The outcome is then read from the process object into a
 * SalidaPrograma, with both output channels merged in its text.
 */
#include "installer/operaciones/programa_editor.h"

#include <QEventLoop>
#include <QProcess>
#include <QProcessEnvironment>

SalidaPrograma ProgramaEditorQt::ejecuta(const QString& editor, const QString& bin) {
  QProcess p;
  p.setWorkingDirectory(bin);
  p.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
  entorno.remove(QStringLiteral("ZEV_DIALOGOS_GUION"));
  if (entorno.contains(QStringLiteral("ZEV_DIALOGOS_GUION_AJUSTEL")))
    entorno.insert(QStringLiteral("ZEV_DIALOGOS_GUION"), entorno.value(QStringLiteral("ZEV_DIALOGOS_GUION_AJUSTEL")));
  p.setProcessEnvironment(entorno);
  QEventLoop bucle;
  // A program that cannot start never emits finished, so that error has to end the loop too.
  QObject::connect(&p, &QProcess::finished, &bucle, &QEventLoop::quit);
  QObject::connect(&p, &QProcess::errorOccurred, &bucle, [&bucle](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) bucle.quit();
  });
  p.start(editor, {QStringLiteral("instalador")});
  // A start that fails at once would call quit before exec, where it has no effect, and the loop
  // would then wait forever.
  if (p.state() != QProcess::NotRunning) bucle.exec();
  SalidaPrograma s;
  s.iniciado = p.error() != QProcess::FailedToStart;
  s.normal = s.iniciado && p.exitStatus() == QProcess::NormalExit && p.state() == QProcess::NotRunning;
  // A crash or failed start gives -1, since exitCode means something only after a normal exit.
  s.estado = s.normal ? p.exitCode() : -1;
  s.texto = p.readAll();
  return s;
}
