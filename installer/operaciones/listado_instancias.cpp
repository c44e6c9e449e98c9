/*
 * Runs the listing command, loads the file it leaves into the shared list and decides whether the
 * program goes on. It can be entered again from its own callback: a new instance started there
 * takes the lock, and a listing made under that lock does not call back.
 */
#include "installer/operaciones/listado_instancias.h"

#include <QFileInfo>

#include "gui/comun/tabla_csv.h"

namespace {
constexpr int kEsperaListadoMs = 60000;
}  // namespace

ListadoInstancias::ListadoInstancias(EstadoOperaciones& estado, ComandosServicio& comandos, QString ruta_programa,
                                     std::function<void()> sin_instancias)
    : estado_(estado),
      comandos_(comandos),
      ruta_programa_(std::move(ruta_programa)),
      sin_instancias_(std::move(sin_instancias)) {}

bool ListadoInstancias::lista() {
  VistaInstalador& vista = estado_.vista();
  ListaInstancias& lista = estado_.lista();
  vista.encima(false);
  vista.listando(true);
  // Cleared before the command runs, so a failed listing leaves no old instances behind.
  lista.limpia();
  estado_.traza(QStringLiteral("Cargando grilla, parametro (") + ruta_programa_ + QStringLiteral(")."));

  bool ok = true;
  if (!comandos_.lista(kEsperaListadoMs)) {
    estado_.error(QStringLiteral("ERROR buscando instalaciones previas.\r\nPor favor, avise a sistemas"));
    ok = false;
  } else if (QFileInfo::exists(comandos_.ruta_listado())) {
    TablaCsv tabla;
    tabla.carga(comandos_.ruta_listado());
    lista.carga(tabla);
    estado_.traza(QStringLiteral("CargarGrilla, comando OK (%1, %2)").arg(lista.filas()).arg(lista.columnas()));
  } else {
    // A command that succeeds without leaving its file counts as a failure.
    estado_.error(QStringLiteral("CargarGrilla, comando OK?.\r\nPor favor, avise a sistemas"));
    ok = false;
  }
  if (!ok) vista.listando(false);

  estado_.traza(QStringLiteral("Finally ..."));
  // Done after a failure too, so the view finds a title row either way.
  lista.completa();
  vista.instancias_cambiadas();
  vista.repinta();
  estado_.traza(QStringLiteral("Liberando ..."));
  if (clicks_titulo_ <= 4) comandos_.borra_listado(true);
  if (!ok) {
    // The end is announced only after the view and the listing's files have been dealt with.
    estado_.termina(1);
    return false;
  }

  vista.listando(false);
  estado_.traza(QStringLiteral("Encontrados  => ") + QString::number(lista.instancias()));
  // Inside an operation (a wait listing again) an empty listing only ends the wait.
  if (lista.instancias() == 0 && !estado_.ocupado()) {
    if (sin_instancias_) sin_instancias_();
    // Counted again because the callback may have added an instance, or may have ended the program
    // itself.
    if (lista.instancias() == 0 && !estado_.terminado()) {
      estado_.termina(0);
      return false;
    }
  }
  vista.encima(true);
  return !estado_.terminado();
}
