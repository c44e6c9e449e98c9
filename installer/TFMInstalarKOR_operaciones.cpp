// TFMInstalarKOR: the operations on a listed instance and the installer's
// stop, start and restart policy with their waits.
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTableWidget>

#include "gui/comun/lanzador_servicio.h"
#include "installer/GrillaInstancias.h"
#include "installer/TFMInstalarKOR.h"
#include "installer/logica/raiz_instancia.h"

// ---- stop, start, restart policy ----------------------------------------------

bool TFMInstalarKOR::detener_servicio() {
  traza(QStringLiteral("Detener el servicio."));
  // The name is copied first, so the request and the error text keep naming the service chosen at
  // entry, whatever the waits below do to the selection.
  const QString nombre = seleccionado_;
  int f = fila_seleccionada();
  // With no row, or a process number of zero or less, there is nothing to stop. The result is
  // still true, so a caller such as PUM1MRemClick goes on as it would after a real stop.
  if (f < 0 || grilla_->proceso(f) <= 0) return true;  // taken as stopped
  traza(QStringLiteral("Deteniendo el servicio."));
  const QString fallo = QStringLiteral("ERROR: 0, deteniendo el servicio, ") + nombre;
  bool ok = lanzador_->detener(nombre);
  if (!ok) {
    error(fallo);
  } else {
    // An accepted request does not yet mean the process has ended. The loop lists the grid again
    // until the row shows process 0 or is gone.
    QElapsedTimer reloj;
    reloj.start();
    while (f >= 0 && grilla_->proceso(f) != 0) {
      // The limit is tested before each pause, so the wait can overrun it by about one pause and
      // one listing. With a limit of 3000, a pause of 1000 and instant listings, the fourth test
      // gives up. A set terminado_ ends the wait as a failure too.
      if (reloj.elapsed() >= limite_espera_ms_ || terminado_) {
        error(fallo);
        ok = false;
        break;
      }
      traza(QStringLiteral("Esperando que el servicio se detenga."));
      espera(pausa_servicio_ms_);
      // A row number holds only for the listing it came from, so it is looked up again after each
      // CargarGrilla. If the listing fails there is no state left to judge, and the wait ends with
      // false.
      if (!CargarGrilla()) return false;
      f = fila_seleccionada();  // a service no longer listed is not running
    }
  }
  traza(QStringLiteral("Servicio detenido."));
  return ok;
}

// Asks for a start only when the row shows process 0; a running service goes straight to the
// pause. With esperar_carga false, true means only that no start request failed, not that a
// process has been seen.
bool TFMInstalarKOR::iniciar_servicio(bool esperar_carga) {
  const QString nombre = seleccionado_;
  const QString fallo = QStringLiteral("ERROR: 0, iniciando el servicio => ") + nombre;
  int f = fila_seleccionada();
  if (f >= 0 && grilla_->proceso(f) == 0) {
    traza(QStringLiteral("Activando el servicio (start)."));
    if (!lanzador_->iniciar(nombre)) {
      error(fallo);
      return false;
    }
  }
  espera(pausa_servicio_ms_);
  if (!esperar_carga) return true;
  QElapsedTimer reloj;
  reloj.start();
  // A missing row counts here as not loaded yet, the reverse of detener_servicio, where it counts
  // as stopped. Nothing in this method has listed the grid since the start request, so the new
  // process normally shows only after a round of the loop.
  while (f < 0 || grilla_->proceso(f) == 0) {
    if (reloj.elapsed() >= limite_espera_ms_ || terminado_) {
      error(fallo);
      return false;
    }
    traza(QStringLiteral("Esperando que el servicio se cargue."));
    espera(pausa_servicio_ms_);
    if (!CargarGrilla()) return false;
    f = fila_seleccionada();
  }
  return true;
}

void TFMInstalarKOR::politica_reinicio() {
  traza(QStringLiteral("Configurando restart del servicio."));
  // A failure is only reported: the method returns nothing, so a caller cannot make its next steps
  // depend on it.
  if (!lanzador_->politica_reinicio(seleccionado_)) error(QStringLiteral("ERROR: 0, configurando restart"));
  traza(QStringLiteral("Restart del servicio, configurado."));
}

// ---- Detener, Activar ----------------------------------------------------------

void TFMInstalarKOR::PUM1MIDetClick() {
  // The lock is tested and taken before the question, so a click handled while another operation
  // waits does nothing, instead of starting a second one on the same selection.
  if (ocupado_) return;
  bloquea();
  if (fila_seleccionada() >= 0 && confirma(QStringLiteral("Se detendrá el servicio, ¿desea continuar?."))) {
    traza(QStringLiteral("### INICIO: Detener "));
    detener_servicio();
  }
  desbloquea();
  traza(QStringLiteral("### FIN: Detener "));
}

void TFMInstalarKOR::PUM1MRunClick() {
  if (ocupado_) return;
  bloquea();
  if (!CargarGrilla()) return;
  // Looked up after the fresh listing, so a service that has started since the previous one is
  // seen as running and is not started again.
  const int f = fila_seleccionada();
  if (f < 0 || grilla_->proceso(f) != 0 ||
      !confirma(QStringLiteral("Se activará el servicio, ¿desea continuar?."))) {
    desbloquea();
    return;
  }
  traza(QStringLiteral("### INICIO: Activar "));
  iniciar_servicio(true);
  desbloquea();
  traza(QStringLiteral("### FINI: Activar "));
}

// ---- Remover ---------------------------------------------------------------------

void TFMInstalarKOR::PUM1MRemClick() {
  if (ocupado_) return;
  // currentRow gives -1 when there is no current cell, and row 0 is not accepted as an instance
  // either.
  if (SG1->currentRow() < 1) return;
  if (!confirma(QStringLiteral("Se removerá el servicio, ¿desea continuar?."))) return;
  bloquea();
  traza(QStringLiteral("### INICIO: Remover "));
  // Name and command line are read before the stop and the deletion, because the row they come
  // from may be gone afterwards and remueve_directorios still needs the path.
  const QString nombre = seleccionado_;
  const QString linea = dato(GrillaInstancias::kPath);
  if (detener_servicio() && !terminado_) {
    const int f = fila_seleccionada();
    // The state is read again after the stop: a row that still shows a process holds back the
    // deletion, while a row no longer listed lets it go on.
    if (f < 0 || grilla_->proceso(f) == 0) {
      espera(pausa_servicio_ms_);
      traza(QStringLiteral("Removiendo el servicio."));
      if (!lanzador_->borrar(nombre)) {
        error(QStringLiteral("ERROR: 0, eliminando el servicio, ") + nombre);
      } else {
        // The folders are offered only once the service is deleted. If that fails, the program
        // files stay in place for a service that is still registered.
        espera(pausa_servicio_ms_);
        if (confirma(QStringLiteral("¿Desea remover también los directorios (bin, tmp y log)?")))
          remueve_directorios(linea);
        traza(QStringLiteral(" Servicio removido."));
      }
    }
  }
  if (terminado_) return;
  espera(pausa_servicio_ms_);
  traza(QStringLiteral("### FIN: Remover "));
  desbloquea();
  CargarGrilla();
}

void TFMInstalarKOR::remueve_directorios(const QString& linea) {
  std::string motivo;
  // The guard runs twice, against origen_ and against carpeta_programa_, so neither the source
  // files nor the running installer can lie under the root. One refusal is enough to keep all the
  // folders, and motivo then holds the reason of the check that refused.
  if (!RaizInstancia::removible(linea.toStdString(), origen_.toStdString(), motivo) ||
      !RaizInstancia::removible(linea.toStdString(), carpeta_programa_.toStdString(), motivo)) {
    error(QStringLiteral("ERROR: no se remueven los directorios de (") + linea + QStringLiteral("), ") +
          QString::fromStdString(motivo));
    return;
  }
  const QString raiz = QString::fromStdString(RaizInstancia::raiz(linea.toStdString()));
  // Only these three folders and KOR.id go; the root and anything else in it stay. For a program
  // /opt/kor1/bin/agente the root is /opt/kor1 and the first folder removed is /opt/kor1/bin.
  for (const char* sub : {"/bin", "/log", "/tmp"}) {
    const QString ruta = raiz + QLatin1String(sub);
    QDir d(ruta);
    // removeRecursively also returns true for a folder that does not exist, so a missing log or
    // tmp is not an error. A failure in one folder does not stop the others.
    if (d.removeRecursively()) {
      traza(QStringLiteral(" Directorio (") + ruta + QStringLiteral("), removido."));
    } else {
      error(QStringLiteral("ERROR: removiendo directorio (") + ruta + QStringLiteral(")"));
    }
  }
  QFile::remove(raiz + QStringLiteral("/KOR.id"));
}

// ---- Configurar, Actualizar, double-click ---------------------------------------------

void TFMInstalarKOR::PUM1ConfClick() {
  if (ocupado_) return;
  bloquea();
  traza(QStringLiteral("### INICIO: Configurar ") + QString::number(fila_original_));
  int f = fila_seleccionada();
  bool sigue = f >= 0;
  if (sigue && grilla_->proceso(f) != 0 &&
      confirma(QStringLiteral("Se detendrá el servicio para permitir su configuración, ¿desea continuar?.")))
    sigue = detener_servicio();
  if (sigue && !terminado_) {
    const int rc = configura(QString::fromStdString(
        RaizInstancia::carpeta_bin(dato(GrillaInstancias::kPath).toStdString())));
    if (terminado_) return;
    if (rc != 0) {
      error(QStringLiteral("ERROR: ") + QString::number(rc) + QStringLiteral(", configurando el servicio"));
    } else {
      f = fila_seleccionada();
      // The row is looked up again because the stop may have listed the grid anew. Any service at
      // process 0 is started here, including one that was already stopped when the operation
      // began.
      if (f >= 0 && grilla_->proceso(f) == 0) iniciar_servicio(true);
    }
  }
  if (terminado_) return;
  desbloquea();
  traza(QStringLiteral("### FIN: Configurar "));
}

void TFMInstalarKOR::PUM1MActClick() {
  // actualiza_seleccionada tells an installation from an update by nuevo_. Clearing it here gives
  // the menu entry the update path, with its question and its stop.
  nuevo_ = false;
  SG1DblClick();
}

void TFMInstalarKOR::SG1DblClick() {
  if (ocupado_ || SG1->currentRow() < 1) return;
  bloquea();
  // Paired with the pon_encima(true) calls in actualiza_seleccionada, which owns the rest of the
  // operation, including the unlock when the user declines.
  pon_encima(false);
  actualiza_seleccionada();
}

void TFMInstalarKOR::actualiza_seleccionada() {
  if (nuevo_) {
    traza(QStringLiteral("### INICIO: Instalación "));
  } else {
    traza(QStringLiteral("### INICIO: Actualización "));
    if (!confirma(QStringLiteral("Se actualizará el servicio, ¿desea continuar?."))) {
      desbloquea();
      traza(QStringLiteral("Actualización cancelada "));
      pon_encima(true);
      return;
    }
    const int f = fila_seleccionada();
    // A running service must be down before instala_seleccionada works on its instance, so a stop
    // that fails or times out abandons the update. A new installation skips both this and the
    // question.
    if (f >= 0 && grilla_->proceso(f) != 0) {
      traza(QStringLiteral("A detener el servicio (") + QString::number(f) + QStringLiteral(") ..."));
      if (!detener_servicio()) {
        if (!terminado_) desbloquea();
        pon_encima(true);
        return;
      }
    }
  }
  if (terminado_) return;
  instala_seleccionada();
  pon_encima(true);
}

// ---- CambiarAlias ---------------------------------------------------------------------

void TFMInstalarKOR::CambiarAliasClick() {
  // Also the last step of a new installation, which holds the lock already.
  if (ocupado_ && !nuevo_) return;
  const QString instalada = seleccionado_;
  bloquea();
  if (nuevo_) seleccionado_ = instalada;  // the grid has been listed again since
  traza(QStringLiteral("### INICIO: Cambio de alias ") + QString::number(fila_seleccionada()));
  const int f = fila_seleccionada();
  if (f >= 0) {
    const QString alias = grilla_->celda(f, GrillaInstancias::kAlias);
    // entrada edits texto in place, and its result only decides the trace. What counts is the
    // comparison below: a text equal to the old alias changes nothing.
    QString texto = alias;
    if (dialogos_->entrada(QStringLiteral("Descripción"), QStringLiteral("Ingrese una descripción del servicio"),
                           texto))
      traza(QStringLiteral("Nueva descripción => ") + texto);
    if (texto != alias) {
      if (!lanzador_->nombre_visible(seleccionado_, texto)) {
        dialogos_->mensaje(QStringLiteral("Atención: no pudo actualizarse el DisplayName =>") + texto,
                           Dialogos::Icono::Advertencia);
        traza(QStringLiteral("ERROR actualizando el DisplayName =>") + texto);
      }
      // The same text goes to the display name and to the description as two separate requests, so
      // a failure of the first does not keep the second from being tried.
      if (!lanzador_->descripcion(seleccionado_, texto)) {
        dialogos_->mensaje(QStringLiteral("Atención: no pudo actualizarse la descripción =>") + texto,
                           Dialogos::Icono::Advertencia);
        traza(QStringLiteral("ERROR actualizando la descripción =>") + texto);
      }
      grilla_->pon_celda(f, GrillaInstancias::kAlias, LanzadorServicio::limpia_alias(texto));
    } else {
      traza(QStringLiteral("No hubo cambio de alias "));
    }
  }
  desbloquea();
  traza(QStringLiteral("### FIN: Cambio de alias "));
}
