/*
 * Carries out the service commands through two helpers: listado_ makes and removes the listing,
 * lanzador_ runs the commands on a service. Both are built with the path that ubica_zevsc finds
 * from the program's folder. Only registra starts a process here itself, and it blocks its caller
 * until that ends or the wait runs out.
 */
#include "gui/comun/comandos_zevsc.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QProcess>

#include "gui/comun/programas.h"

namespace {

constexpr int kEsperaRegistroMs = 60000;

QString carpeta_de(const QString& ruta_programa) {
  return QFileInfo(ruta_programa.isEmpty() ? QCoreApplication::applicationFilePath() : ruta_programa)
      .absolutePath();
}

}  // namespace

// Members are initialised in declaration order, so the class must declare carpeta_ and zevsc_
// before the members built from them.
ComandosZevsc::ComandosZevsc(const QString& ruta_programa, Trazador traza, int espera_comando_ms)
    : carpeta_(carpeta_de(ruta_programa)),
      zevsc_(ubica_zevsc(carpeta_)),
      listado_(carpeta_, zevsc_, std::move(traza)),
      lanzador_(zevsc_, espera_comando_ms) {}

bool ComandosZevsc::lista(int espera_ms) { return listado_.ejecuta(espera_ms); }

QString ComandosZevsc::ruta_listado() const { return listado_.ruta_csv(); }

void ComandosZevsc::borra_listado(bool tambien_resultado) {
  listado_.borra_script();
  if (tambien_resultado) listado_.borra_csv();
}

SalidaPrograma ComandosZevsc::registra(const QString& programa, const QStringList& argumentos) {
  SalidaPrograma s;
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(programa, argumentos);
  // A program that does not start returns the defaults: iniciado false, estado -1.
  if (!p.waitForStarted(kEsperaRegistroMs)) return s;
  s.iniciado = true;
  const bool termino = p.waitForFinished(kEsperaRegistroMs);
  if (!termino) {
    p.kill();
    // The killed process gets up to five seconds to end, so that what it wrote can still be
    // collected; normal stays false because termino is.
    p.waitForFinished(5000);
  }
  s.texto = p.readAll();
  s.normal = termino && p.exitStatus() == QProcess::NormalExit;
  s.estado = p.exitCode();
  return s;
}

bool ComandosZevsc::politica_reinicio(const QString& nombre) { return lanzador_.politica_reinicio(nombre); }

bool ComandosZevsc::detener(const QString& nombre) { return lanzador_.detener(nombre); }

bool ComandosZevsc::iniciar(const QString& nombre) { return lanzador_.iniciar(nombre); }

bool ComandosZevsc::borrar(const QString& nombre) { return lanzador_.borrar(nombre); }

bool ComandosZevsc::nombre_visible(const QString& nombre, const QString& alias) {
  return lanzador_.nombre_visible(nombre, alias);
}

bool ComandosZevsc::descripcion(const QString& nombre, const QString& alias) {
  return lanzador_.descripcion(nombre, alias);
}
