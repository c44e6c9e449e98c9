/*
 * Composes each operation from the role objects, which all work on the one instance selected in
 * the shared state. Installation and update share one path: copy the files, register, configure,
 * set the restart policy and offer to start; an update first stops a running service. arranca()
 * has to run first, because it sets the source folder and the version that later steps use. After
 * steps that can end the program terminado() is tested, and an operation that finds it set returns
 * with the lock still held.
 */
#include "installer/operaciones/operaciones_instalador.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include "gui/comun/texto_version.h"
#include "installer/logica/numeracion_servicios.h"
#include "installer/logica/raiz_instancia.h"

namespace {

std::vector<std::string> texto_std(const QStringList& l) {
  std::vector<std::string> r;
  for (const QString& s : l) r.push_back(s.toStdString());
  return r;
}

// The options with their defaults filled in: the running program file and
// the system's privilege check.
OperacionesInstalador::Opciones completas(OperacionesInstalador::Opciones o) {
  if (o.ruta_programa.isEmpty()) o.ruta_programa = QCoreApplication::applicationFilePath();
  if (!o.privilegios) o.privilegios = es_administrador;
  return o;
}

}  // namespace

OperacionesInstalador::OperacionesInstalador(Opciones opciones, Dialogos& dialogos, ComandosServicio& comandos,
                                             ProgramaEditor& editor, VistaInstalador& vista, Trazador traza)
    : op_(completas(std::move(opciones))),
      estado_(dialogos, vista, std::move(traza)),
      listado_(estado_, comandos, op_.ruta_programa, [this] { nuevo(); }),
      carpetas_(estado_),
      registro_(comandos, [this](const QString& t) { estado_.traza(t); }),
      editor_(estado_, listado_, editor),
      control_(estado_, listado_, comandos, op_.pausa_servicio_ms, op_.limite_espera_ms),
      remocion_(estado_, control_, comandos, QFileInfo(op_.ruta_programa).absolutePath()),
      renombre_(estado_, comandos) {}

// ---- start-up ------------------------------------------------------------------------

bool OperacionesInstalador::arranca() {
  estado_.libera();
  const TextoVersion v = texto_version(op_.ruta_programa);
  texto_version_ = v.texto;
  version_ = v.version_producto;
  estado_.traza(QStringLiteral("Inicia instalador => ") +
                QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss")));
  estado_.traza(texto_version_);
  estado_.traza(QStringLiteral("Controlando privilegios necesarios."));
  // A refusal only marks the end and returns false; al_terminar is not called, so the caller has
  // to act on the result.
  if (!op_.privilegios()) {
    estado_.error(QStringLiteral("ERROR debe tener privilegios de administrador"));
    estado_.marca_terminado();
    return false;
  }
  estado_.traza(QStringLiteral("Privilegios aceptables."));
  // The current folder is read once here, so a later change of it does not move the source of the
  // copies.
  origen_ = op_.origen.isEmpty() ? QDir::currentPath() : op_.origen;
  estado_.traza(QStringLiteral("Carpeta origen => ") + origen_);
  return true;
}

// ---- Nuevo ---------------------------------------------------------------------------

void OperacionesInstalador::nuevo() {
  if (estado_.ocupado()) return;
  // Locked with no name, as the instance has none until its row is added below.
  estado_.bloquea(QString());
  if (!estado_.confirma(QStringLiteral("Se dará de alta un nuevo servicio, ¿desea continuar?."))) {
    estado_.desbloquea();
    return;
  }
  estado_.vista().encima(false);
  estado_.traza(QStringLiteral("### INICIO: Nuevo "));
  estado_.traza(QStringLiteral("Directorio corriente => ") + origen_);
  const QString raiz = carpetas_.crea();
  if (raiz.isEmpty()) {
    estado_.desbloquea();
    return;
  }

  ListaInstancias& lista = estado_.lista();
  // The number is worked out from the names listed so far, so this must come before the new row is
  // added.
  const int nn = NumeracionServicios::siguiente(texto_std(lista.nombres()));
  const QString nombre = QString::fromStdString(NumeracionServicios::nombre_servicio(nn));
  const QString alias = QString::fromStdString(NumeracionServicios::nombre_visible(nn));
  estado_.traza(QStringLiteral("RowCount= %1, Row= %2").arg(lista.filas()).arg(estado_.fila_original()));
  // The row exists only in memory until a listing rebuilds the list. Its Path cell is what the
  // installation derives its folders from: root "/srv/a/" gives "/srv/a/bin/Tramex". The empty
  // Proceso reads as 0, that is, stopped.
  const int fila = lista.agrega({nombre, alias, raiz + QStringLiteral("bin/Tramex"), QString(), QString()});
  estado_.traza(QStringLiteral("Row= %1, RowCount=%2, Alias=%3").arg(fila).arg(lista.filas()).arg(alias));
  estado_.traza(QStringLiteral("Cantidad de KORs = ") + QString::number(lista.instancias()));

  estado_.vista().instancias_cambiadas();
  estado_.vista().selecciona(nombre);
  // The installation takes its instance from the selection, so this has to be set before the call
  // below.
  estado_.selecciona(nombre);
  estado_.traza(QStringLiteral("A SG1DblClick => ") + alias);
  actualiza_seleccionada(true);
  if (estado_.terminado()) return;
  estado_.selecciona(nombre);
  renombre_.renombra();
  if (estado_.terminado()) return;
  estado_.desbloquea();
  estado_.traza(QStringLiteral("### FIN: Nuevo "));
}

// ---- installation and update ------------------------------------------------------------

void OperacionesInstalador::actualiza_seleccionada(bool nueva) {
  if (nueva) {
    estado_.traza(QStringLiteral("### INICIO: Instalación "));
  } else {
    estado_.traza(QStringLiteral("### INICIO: Actualización "));
    if (!estado_.confirma(QStringLiteral("Se actualizará el servicio, ¿desea continuar?."))) {
      estado_.desbloquea();
      estado_.traza(QStringLiteral("Actualización cancelada "));
      estado_.vista().encima(true);
      return;
    }
    const int f = estado_.fila_seleccionada();
    // A stopped instance skips this step. After a stop the waiting has listed again, so the
    // installation core reads the new Proceso value and not the one seen here.
    if (f >= 0 && estado_.lista().proceso(f) != 0) {
      estado_.traza(QStringLiteral("A detener el servicio (") + QString::number(f) + QStringLiteral(") ..."));
      if (!control_.detiene()) {
        // The lock is released only if the program goes on.
        if (!estado_.terminado()) estado_.desbloquea();
        estado_.vista().encima(true);
        return;
      }
    }
  }
  if (estado_.terminado()) return;
  instala_seleccionada(nueva);
  estado_.vista().encima(true);
}

// Works from local copies of the paths, taken before the editor and the start list again and
// rebuild the rows. It releases the lock itself on success and on failure, and keeps it only when
// the program is ending.
int OperacionesInstalador::instala_seleccionada(bool nueva) {
  const QString linea = estado_.dato(ListaInstancias::kPath);
  const long proceso = estado_.lista().proceso(estado_.fila_seleccionada());
  const QString bin = QString::fromStdString(RaizInstancia::carpeta_bin(linea.toStdString()));
  const QString raiz = QString::fromStdString(RaizInstancia::raiz(linea.toStdString()));
  if (!carpetas_.copia(origen_, bin, raiz, proceso)) {
    estado_.desbloquea();
    return 1;
  }

  // An update of a service that was just stopped usually comes here too, since its process now
  // reads 0.
  if (nueva || proceso == 0) {
    const QString programa = QString::fromStdString(RaizInstancia::programa(linea.toStdString()));
    const int rc = registro_.registra(programa, estado_.seleccionado(), raiz);
    // Registering an instance that is already registered fails harmlessly on
    // an update; a new instance needs its service.
    if (rc < 0 || (nueva && rc != 0)) {
      estado_.error(QStringLiteral("ERROR: 0, registrando el servicio"));
      estado_.desbloquea();
      return 1;
    }
  }

  // The editor runs once the files are in place and the service is registered; any code but 0
  // gives up before the restart policy and the start.
  const int rc = configura(bin);
  if (estado_.terminado()) return 1;
  if (rc != 0) {
    estado_.error(QStringLiteral("ERROR =>") + QString::number(rc) + QStringLiteral(", actualizando la configuración"));
    estado_.desbloquea();
    return 1;
  }
  control_.politica_reinicio();
  // Answering No still counts as success and leaves the service as it is.
  if (estado_.confirma(QStringLiteral("Se activará el servicio, ¿desea continuar?."))) {
    // Does not wait for the service to load; the listing after the pause refreshes the Proceso
    // column.
    control_.inicia(false);
    if (!listar()) return 1;
  }
  estado_.desbloquea();
  estado_.traza(QStringLiteral("Hecho!!!"));
  return 0;
}

// ---- the operations on a listed instance --------------------------------------------------

void OperacionesInstalador::detener(const QString& nombre) {
  if (estado_.ocupado()) return;
  estado_.bloquea(nombre);
  // Uses the listing already on hand. An instance that is no longer listed is not asked about, and
  // one without a process needs no stop command.
  if (estado_.fila_seleccionada() >= 0 &&
      estado_.confirma(QStringLiteral("Se detendrá el servicio, ¿desea continuar?."))) {
    estado_.traza(QStringLiteral("### INICIO: Detener "));
    control_.detiene();
  }
  estado_.desbloquea();
  estado_.traza(QStringLiteral("### FIN: Detener "));
}

void OperacionesInstalador::activar(const QString& nombre) {
  if (estado_.ocupado()) return;
  estado_.bloquea(nombre);
  // Lists first so that the decision rests on the current state. The lock is already held, so an
  // empty listing cannot offer a new instance from here. False means the program is ending, hence
  // no unlock.
  if (!listar()) return;
  const int f = estado_.fila_seleccionada();
  if (f < 0 || estado_.lista().proceso(f) != 0 ||
      !estado_.confirma(QStringLiteral("Se activará el servicio, ¿desea continuar?."))) {
    estado_.desbloquea();
    return;
  }
  estado_.traza(QStringLiteral("### INICIO: Activar "));
  control_.inicia(true);
  estado_.desbloquea();
  estado_.traza(QStringLiteral("### FINI: Activar "));
}

void OperacionesInstalador::remover(const QString& nombre) {
  if (estado_.ocupado() || nombre.isEmpty()) return;
  // Asked before the lock is taken, so a No has nothing to release.
  if (!estado_.confirma(QStringLiteral("Se removerá el servicio, ¿desea continuar?."))) return;
  estado_.bloquea(nombre);
  estado_.traza(QStringLiteral("### INICIO: Remover "));
  remocion_.remueve(origen_);
  if (estado_.terminado()) return;
  control_.pausa();
  estado_.traza(QStringLiteral("### FIN: Remover "));
  // Unlocked before listing on purpose: if the last instance was removed, only a listing outside
  // an operation offers a new one or ends the program.
  estado_.desbloquea();
  listar();
}

void OperacionesInstalador::configurar(const QString& nombre) {
  if (estado_.ocupado()) return;
  estado_.bloquea(nombre);
  estado_.traza(QStringLiteral("### INICIO: Configurar ") + QString::number(estado_.fila_original()));
  int f = estado_.fila_seleccionada();
  bool sigue = f >= 0;
  // Only a failed stop, or an instance that is not listed, keeps the editor from running.
  // Answering No leaves the service running and goes on to the editor.
  if (sigue && estado_.lista().proceso(f) != 0 &&
      estado_.confirma(QStringLiteral("Se detendrá el servicio para permitir su configuración, ¿desea continuar?.")))
    sigue = control_.detiene();
  if (sigue && !estado_.terminado()) {
    const int rc = configura(
        QString::fromStdString(RaizInstancia::carpeta_bin(estado_.dato(ListaInstancias::kPath).toStdString())));
    if (estado_.terminado()) return;
    if (rc != 0) {
      estado_.error(QStringLiteral("ERROR: ") + QString::number(rc) + QStringLiteral(", configurando el servicio"));
    } else {
      // The editor's run has listed again, so the row is looked up anew. The service is started
      // whenever it is now stopped, even if it was stopped before the operation began.
      f = estado_.fila_seleccionada();
      if (f >= 0 && estado_.lista().proceso(f) == 0) control_.inicia(true);
    }
  }
  if (estado_.terminado()) return;
  estado_.desbloquea();
  estado_.traza(QStringLiteral("### FIN: Configurar "));
}

void OperacionesInstalador::actualizar(const QString& nombre) {
  if (estado_.ocupado() || nombre.isEmpty()) return;
  // The lock taken here is released inside actualiza_seleccionada or the installation core, not in
  // this method.
  estado_.bloquea(nombre);
  estado_.vista().encima(false);
  actualiza_seleccionada(false);
}

void OperacionesInstalador::cambiar_alias(const QString& nombre) {
  // Refused during an operation because the selection is shared: changing it would turn the
  // running operation to another instance.
  if (estado_.ocupado() || nombre.isEmpty()) return;
  estado_.selecciona(nombre);
  renombre_.renombra();
}
