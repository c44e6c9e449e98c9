// TFMInstalarKOR: a new instance and the installation core (also the update
// of an existing one), with the registration and the editor's run.
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTableWidget>

#include "gui/comun/texto_version.h"
#include "installer/GrillaInstancias.h"
#include "installer/TFMInstalarKOR.h"
#include "installer/logica/copia_instancia.h"
#include "installer/logica/numeracion_servicios.h"
#include "installer/logica/raiz_instancia.h"
#include "installer/logica/version_punteada.h"

namespace {

// Applied separately to starting the agent and to waiting for its end, so a registration can take
// up to two such periods.
constexpr int kEsperaRegistroMs = 60000;

// Converts to UTF-8 standard strings, the form the numbering functions take.
std::vector<std::string> texto_std(const QStringList& l) {
  std::vector<std::string> r;
  for (const QString& s : l) r.push_back(s.toStdString());
  return r;
}

}  // namespace

// ---- New instance ------------------------------------------------------------------

void TFMInstalarKOR::BtNuevoClick() {
  if (ocupado_) return;
  bloquea();
  if (!confirma(QStringLiteral("Se dará de alta un nuevo servicio, ¿desea continuar?."))) {
    desbloquea();
    return;
  }
  pon_encima(false);
  // While set, instala_seleccionada registers the service whatever the Proceso column says, and
  // treats a non-zero exit code from the registration as an error.
  nuevo_ = true;
  // Undoes the lock and the new-instance mark. An early return added below must call it too,
  // unless the program is ending; otherwise a later update would be handled as a new instance.
  auto sale = [this] {
    desbloquea();
    nuevo_ = false;
  };
  traza(QStringLiteral("### INICIO: Nuevo "));
  traza(QStringLiteral("Directorio corriente => ") + origen_);

  // SDir1 lends only its title and starting folder; the choice itself goes through dialogos_, so a
  // script can answer it. An empty result means that no folder was chosen.
  QString carpeta = dialogos_->carpeta(SDir1->windowTitle(), SDir1->directory().absolutePath());
  if (carpeta.isEmpty()) {
    traza(QStringLiteral("ERROR: Selecccionando directorio."));
    traza(QStringLiteral("### Salida: Nuevo "));
    sale();
    return;
  }
  while (carpeta.size() > 1 && carpeta.endsWith(QLatin1Char('/'))) carpeta.chop(1);
  traza(QStringLiteral("Directorio destino => ") + carpeta);
  if (QFileInfo(carpeta).isDir()) {
    traza(QStringLiteral("Directorio destino existente => ") + carpeta);
  } else {
    traza(QStringLiteral("Creando directorio destino => ") + carpeta);
    // mkpath also creates missing parent folders. This branch serves an answer naming a folder
    // that does not exist yet.
    if (!QDir().mkpath(carpeta)) {
      error(QStringLiteral("ERROR: creando directorio => ") + carpeta);
      sale();
      return;
    }
    traza(QStringLiteral("Directorio destino, creado => ") + carpeta);
  }

  // The root folder already ends in a slash: "/" stays "/", while "/srv/kor" becomes "/srv/kor/".
  // The paths below are built by plain appending and rely on that slash.
  const QString raiz = carpeta == QLatin1String("/") ? carpeta : carpeta + QLatin1Char('/');
  traza(QStringLiteral("Directorio destino => ") + raiz);
  traza(QStringLiteral("Creando carpetas en ") + raiz + QStringLiteral("..."));
  for (const char* sub : {"bin", "log", "tmp"}) {
    const QString ruta = raiz + QLatin1String(sub);
    traza(QStringLiteral("Directorio => ") + ruta);
    // Subfolders that exist are kept with their contents.
    if (QFileInfo(ruta).isDir()) continue;
    traza(QStringLiteral("Creando directorio => ") + ruta);
    if (QDir().mkpath(ruta)) {
      traza(QStringLiteral("Directorio creado => ") + ruta);
    } else {
      error(QStringLiteral("ERROR: creando directorio => ") + ruta);
    }
  }
  traza(QStringLiteral("Carpetas creadas ..."));

  // The number is worked out from the names now in the grid, so this must come before the new row
  // is added. Service name and alias share the same number.
  const int nn = NumeracionServicios::siguiente(texto_std(grilla_->nombres()));
  const QString nombre = QString::fromStdString(NumeracionServicios::nombre_servicio(nn));
  const QString alias = QString::fromStdString(NumeracionServicios::nombre_visible(nn));
  traza(QStringLiteral("RowCount= %1, Row= %2").arg(SG1->rowCount()).arg(SG1->currentRow()));
  // The path cell is what instala_seleccionada later takes the folders from: "/srv/kor/" gives
  // "/srv/kor/bin/Tramex". The empty Proceso cell reads as 0, meaning no running process.
  const int fila = grilla_->agrega({nombre, alias, raiz + QStringLiteral("bin/Tramex"), QString(), QString()});
  traza(QStringLiteral("Row= %1, RowCount=%2, Alias=%3").arg(fila).arg(SG1->rowCount()).arg(alias));
  traza(QStringLiteral("Cantidad de KORs = ") + QString::number(grilla_->instancias()));

  SG1->setCurrentCell(fila, 0);
  seleccionado_ = nombre;
  traza(QStringLiteral("A SG1DblClick => ") + alias);
  actualiza_seleccionada();
  // The program is ending, so the lock and the mark are left as they are.
  if (terminado_) return;
  // From here on the instance is known by its name, not by `fila`: a listing may have rebuilt the
  // grid in between and moved the row.
  seleccionado_ = nombre;
  CambiarAliasClick();
  if (terminado_) return;
  sale();
  traza(QStringLiteral("### FIN: Nuevo "));
}

// ---- Installation core ---------------------------------------------------------------

int TFMInstalarKOR::instala_seleccionada() {
  // Path, name and process are read up front into locals, because a later CargarGrilla can replace
  // the grid's rows while these values are still needed.
  const QString linea = dato(GrillaInstancias::kPath);
  const QString nombre = seleccionado_;
  const long proceso = grilla_->proceso(fila_seleccionada());
  // File names are appended straight to `bin`, which therefore has to end in a slash, whereas
  // `raiz` gets its slash when "/log/Tramex.out" is added.
  const QString bin = QString::fromStdString(RaizInstancia::carpeta_bin(linea.toStdString()));
  const QString raiz = QString::fromStdString(RaizInstancia::raiz(linea.toStdString()));
  const auto trazador = [this](const std::string& t) { traza(QString::fromStdString(t)); };

  traza(QStringLiteral("Copiando [") + origen_ + QStringLiteral("] a [") + bin + QStringLiteral("] ..."));
  CopiaInstancia::copia_archivos(origen_.toStdString(), bin.toStdString(), trazador);
  CopiaInstancia::genera_identidad(raiz.toStdString(), trazador);
  traza(QStringLiteral("Copiados "));

  const QString cfg = bin + QLatin1String(CopiaInstancia::kConfiguracion);
  // Only a missing configuration is filled from the model, so an update keeps the settings the
  // instance already has.
  if (!QFileInfo::exists(cfg)) {
    const QString modelo = QDir(origen_).filePath(QLatin1String(CopiaInstancia::kConfiguracion));
    traza(QStringLiteral("Copia cfg modelo de ") + modelo + QStringLiteral(" a ") + cfg);
    if (!CopiaInstancia::copia_archivo(modelo.toStdString(), cfg.toStdString())) {
      error(QStringLiteral("ERROR: copiando archivo de configuración básico"));
      error(QStringLiteral("Proceso= ") + QString::number(proceso) + QStringLiteral(", archivo [") + modelo);
      desbloquea();
      return 1;
    }
  }

  // An update registers again only when no process is listed: an instance with process 4321 skips
  // this step, one with an empty Proceso cell goes through it.
  if (nuevo_ || proceso == 0) {
    const QString programa = QString::fromStdString(RaizInstancia::programa(linea.toStdString()));
    const QString salida = raiz + QStringLiteral("/log/Tramex.out");
    const QStringList argumentos = {nombre, QStringLiteral("-i2"), QStringLiteral(">"), salida,
                                    QStringLiteral("2>&1")};
    traza(QStringLiteral("Registrando servicio => ") + programa + QStringLiteral("[") + argumentos.join(QLatin1Char(' ')) +
          QStringLiteral("]"));
    // A result of 1 stops a new instance but lets an update go on; -1, when the agent did not run
    // to a normal end, stops both.
    const int rc = registra_servicio(programa, argumentos, salida);
    // Registering an instance that is already registered fails harmlessly on
    // an update; a new instance needs its service.
    if (rc < 0 || (nuevo_ && rc != 0)) {
      error(QStringLiteral("ERROR: 0, registrando el servicio"));
      desbloquea();
      return 1;
    }
  }

  const int rc = configura(bin);
  // Checked before rc, since an ending program should neither report an error nor touch the
  // window.
  if (terminado_) return 1;
  if (rc != 0) {
    error(QStringLiteral("ERROR =>") + QString::number(rc) + QStringLiteral(", actualizando la configuración"));
    desbloquea();
    return 1;
  }
  politica_reinicio();
  // Declining is not a failure: the instance stays installed but not started, and the method still
  // returns 0.
  if (confirma(QStringLiteral("Se activará el servicio, ¿desea continuar?."))) {
    iniciar_servicio(false);
    // Lists again after the start, so the grid is refreshed before the lock is released.
    if (!CargarGrilla()) return 1;
  }
  desbloquea();
  traza(QStringLiteral("Hecho!!!"));
  return 0;
}

int TFMInstalarKOR::registra_servicio(const QString& programa, const QStringList& argumentos,
                                      const QString& salida) {
  // Plain arguments, no shell: the agent takes the redirection text as
  // arguments it does not use; its output goes to that file all the same.
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  // The file is created if missing, but its folder is not: without the `log` folder the process
  // fails to start and the result is -1. Append keeps the output of earlier runs.
  p.setStandardOutputFile(salida, QIODevice::Append);
  p.start(programa, argumentos);
  if (!p.waitForStarted(kEsperaRegistroMs)) return -1;
  if (!p.waitForFinished(kEsperaRegistroMs)) {
    // An agent that overruns is killed, then given five seconds to go, so that the QProcess is not
    // destroyed with its child still running.
    p.kill();
    p.waitForFinished(5000);
    return -1;
  }
  // After a crash the exit code means nothing, so it is reported as -1 like a failed start.
  if (p.exitStatus() != QProcess::NormalExit) return -1;
  return p.exitCode();
}

int TFMInstalarKOR::configura(const QString& bin) {
  const QString local = QDir(origen_).filePath(QStringLiteral("Ajustel"));
  // An editor beside the installer's files takes precedence over the one in the instance's own
  // folder.
  const QString editor = QFileInfo::exists(local) ? local : bin + QStringLiteral("Ajustel");
  pon_encima(false);
  // The window is out of the way while the editor runs and comes back afterwards whatever the
  // result, except when the program is ending.
  hide();
  const int rc = ejecuta_configurador(editor, bin);
  if (terminado_) return rc;
  pon_encima(true);
  show();
  repaint();
  return rc;
}

int TFMInstalarKOR::ejecuta_configurador(const QString& editor, const QString& bin) {
  traza(QStringLiteral("Ejecutando el configurador => ") + editor + QStringLiteral(", ") + bin);
  const QString programa = bin + QStringLiteral("Tramex");
  traza(QStringLiteral("GetVerExe(") + programa + QStringLiteral(")"));
  const QString instalada = texto_version(programa).version_producto;
  // Refuses to configure when the instance's program is reported newer than this installer. The
  // editor is not started, and the -1 travels through configura to instala_seleccionada, which
  // ends with 1.
  if (VersionPunteada::instalada_mas_nueva(instalada.toStdString(), version_.toStdString())) {
    error(QStringLiteral("ERROR de versiones. \r\nActual  :") + instalada + QStringLiteral("\r\n") +
          QStringLiteral("Nueva  :") + version_);
    return -1;
  }

  QProcess p;
  p.setWorkingDirectory(bin);
  p.setProcessChannelMode(QProcess::MergedChannels);
  // The editor answers its own dialogs from ZEV_DIALOGOS_GUION_AJUSTEL when
  // that is set; the installer's scripted answers are not its own.
  QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
  // Removed first, so without the AJUSTEL variable the editor inherits no script at all.
  entorno.remove(QStringLiteral("ZEV_DIALOGOS_GUION"));
  if (entorno.contains(QStringLiteral("ZEV_DIALOGOS_GUION_AJUSTEL")))
    entorno.insert(QStringLiteral("ZEV_DIALOGOS_GUION"), entorno.value(QStringLiteral("ZEV_DIALOGOS_GUION_AJUSTEL")));
  p.setProcessEnvironment(entorno);
  // A local event loop keeps this window's events running while the editor is open, which a
  // blocking wait would not.
  QEventLoop bucle;
  connect(&p, &QProcess::finished, &bucle, &QEventLoop::quit);
  // A process that fails to start never emits finished, so this error has to end the loop itself.
  // Other errors are left to finished.
  connect(&p, &QProcess::errorOccurred, &bucle, [&bucle](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) bucle.quit();
  });
  // The signals are connected before this call. If the start fails at once, quit() finds no
  // running loop to end, so the state is tested before entering it.
  p.start(editor, {QStringLiteral("instalador")});
  // The operator works in the editor for as long as needed.
  if (p.state() != QProcess::NotRunning) bucle.exec();
  // exitStatus() is also NormalExit for a process that never started, hence the test of error().
  // The state test covers a loop that ended while the editor was still running.
  const bool corrio = p.error() != QProcess::FailedToStart && p.exitStatus() == QProcess::NormalExit &&
                      p.state() == QProcess::NotRunning;
  const int resultado = corrio ? 0 : -1;
  const int rc = corrio ? p.exitCode() : -1;
  const QString ley = QString::fromLocal8Bit(p.readAll());
  traza(QStringLiteral("  Result=") + QString::number(resultado) + QStringLiteral(", rc=") + QString::number(rc) +
        QStringLiteral(", ley=") + ley);
  // The grid is listed again even after a failed editor run; if the listing fails, that outweighs
  // the editor's own result.
  if (!CargarGrilla()) return -1;
  // A failing editor is a failure whether it printed anything or not.
  return corrio ? rc : resultado;
}
