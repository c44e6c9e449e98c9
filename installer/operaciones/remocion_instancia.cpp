/*
 * Takes an instance out in a fixed order: stop the service, delete its registration, then, if the
 * operator agrees, delete its folders. A step that fails ends the run before the next one, so
 * folders are not touched while the service is still registered. Messages, questions and the
 * selection go through the shared EstadoOperaciones.
 */
#include "installer/operaciones/remocion_instancia.h"

#include <QDir>
#include <QFile>
#include <string>

#include "installer/logica/raiz_instancia.h"

RemocionInstancia::RemocionInstancia(EstadoOperaciones& estado, ControlServicio& control, ComandosServicio& comandos,
                                     QString carpeta_programa)
    : estado_(estado), control_(control), comandos_(comandos), carpeta_programa_(std::move(carpeta_programa)) {}

void RemocionInstancia::remueve(const QString& origen) {
  // Name and path are copied before the stop, so the later steps keep these values even if the
  // selection changes meanwhile.
  const QString nombre = estado_.seleccionado();
  const QString linea = estado_.dato(ListaInstancias::kPath);
  if (!control_.detiene() || estado_.terminado()) return;
  const int f = estado_.fila_seleccionada();
  // A row that still shows a process number means the service is running; nothing is deleted then.
  if (f >= 0 && estado_.lista().proceso(f) != 0) return;
  control_.pausa();
  estado_.traza(QStringLiteral("Removiendo el servicio."));
  if (!comandos_.borrar(nombre)) {
    estado_.error(QStringLiteral("ERROR: 0, eliminando el servicio, ") + nombre);
    return;
  }
  control_.pausa();
  if (estado_.confirma(QStringLiteral("¿Desea remover también los directorios (bin, tmp y log)?")))
    remueve_directorios(linea, origen);
  estado_.traza(QStringLiteral(" Servicio removido."));
}

void RemocionInstancia::remueve_directorios(const QString& linea, const QString& origen) {
  std::string motivo;
  // The path must pass against both folders; motivo holds the reason from whichever check refused
  // it, as the second is skipped when the first fails.
  if (!RaizInstancia::removible(linea.toStdString(), origen.toStdString(), motivo) ||
      !RaizInstancia::removible(linea.toStdString(), carpeta_programa_.toStdString(), motivo)) {
    estado_.error(QStringLiteral("ERROR: no se remueven los directorios de (") + linea + QStringLiteral("), ") +
                  QString::fromStdString(motivo));
    return;
  }
  const QString raiz = QString::fromStdString(RaizInstancia::raiz(linea.toStdString()));
  for (const char* sub : {"/bin", "/log", "/tmp"}) {
    const QString ruta = raiz + QLatin1String(sub);
    QDir d(ruta);
    // A folder that cannot be removed is reported and the loop goes on with the others.
    if (d.removeRecursively()) {
      estado_.traza(QStringLiteral(" Directorio (") + ruta + QStringLiteral("), removido."));
    } else {
      estado_.error(QStringLiteral("ERROR: removiendo directorio (") + ruta + QStringLiteral(")"));
    }
  }
  QFile::remove(raiz + QStringLiteral("/KOR.id"));
}
