/*
 * Sends one stop or start command for the selected service, then polls new listings until the
 * service shows the wanted state. A command that succeeds is not taken as proof; the Proceso
 * column decides. All waits go through one loop, which tells a timeout from a listing that ended
 * the program, so that the caller knows whether it may go on.
 */
#include "installer/operaciones/control_servicio.h"

#include <QElapsedTimer>

ControlServicio::ControlServicio(EstadoOperaciones& estado, ListadoInstancias& listado, ComandosServicio& comandos,
                                 int pausa_ms, int limite_ms)
    : estado_(estado), listado_(listado), comandos_(comandos), pausa_ms_(pausa_ms), limite_ms_(limite_ms) {}

ControlServicio::Espera ControlServicio::espera(bool corriendo, const QString& esperando, const QString& fallo) {
  // The selected service runs when it is listed with a process; one no
  // longer listed does not.
  auto listo = [this, corriendo] {
    // With `corriendo` false an unlisted service counts as ready; with true it keeps the wait
    // going until the limit.
    const int f = estado_.fila_seleccionada();
    return (f >= 0 && estado_.lista().proceso(f) != 0) == corriendo;
  };
  QElapsedTimer reloj;
  reloj.start();
  while (!listo()) {
    // The limit is tested only between listings, so a wait can overrun it by one pause and one
    // listing. The end of the program is tested too, because the pause handles window events that
    // may bring it about.
    if (reloj.elapsed() >= limite_ms_ || estado_.terminado()) {
      estado_.error(fallo);
      return Espera::Vencida;
    }
    estado_.traza(esperando);
    pausa();
    // A false listing means the program is ending, so `fallo` is not shown on top of it.
    if (!listado_.lista()) return Espera::SinListado;
  }
  return Espera::Lista;
}

bool ControlServicio::detiene() {
  estado_.traza(QStringLiteral("Detener el servicio."));
  const QString nombre = estado_.seleccionado();
  const int f = estado_.fila_seleccionada();
  if (f < 0 || estado_.lista().proceso(f) <= 0) return true;  // taken as stopped
  estado_.traza(QStringLiteral("Deteniendo el servicio."));
  const QString fallo = QStringLiteral("ERROR: 0, deteniendo el servicio, ") + nombre;
  bool ok = comandos_.detener(nombre);
  if (!ok) {
    estado_.error(fallo);
  } else {
    const Espera e = espera(false, QStringLiteral("Esperando que el servicio se detenga."), fallo);
    if (e == Espera::SinListado) return false;
    ok = e == Espera::Lista;
  }
  estado_.traza(QStringLiteral("Servicio detenido."));
  return ok;
}

bool ControlServicio::inicia(bool esperar_carga) {
  const QString nombre = estado_.seleccionado();
  const QString fallo = QStringLiteral("ERROR: 0, iniciando el servicio => ") + nombre;
  const int f = estado_.fila_seleccionada();
  // An unlisted or already running service gets no start command, but still goes through the pause
  // and, if asked, the wait.
  if (f >= 0 && estado_.lista().proceso(f) == 0) {
    estado_.traza(QStringLiteral("Activando el servicio (start)."));
    if (!comandos_.iniciar(nombre)) {
      estado_.error(fallo);
      return false;
    }
  }
  pausa();
  // Without the wait, true says only that no start command failed, not that the service is
  // running.
  if (!esperar_carga) return true;
  return espera(true, QStringLiteral("Esperando que el servicio se cargue."), fallo) == Espera::Lista;
}

void ControlServicio::politica_reinicio() {
  estado_.traza(QStringLiteral("Configurando restart del servicio."));
  if (!comandos_.politica_reinicio(estado_.seleccionado()))
    estado_.error(QStringLiteral("ERROR: 0, configurando restart"));
  estado_.traza(QStringLiteral("Restart del servicio, configurado."));
}
