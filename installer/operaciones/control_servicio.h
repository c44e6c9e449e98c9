// ControlServicio - stop and start of the selected instance's service with
// their bounded waits, and its restart policy. A wait lists the instances
// again every `pausa_ms` and finds the instance again by its Nombre, until
// `limite_ms` has passed; then the stop or the start counts as failed.
#pragma once

#include "gui/comun/comandos_servicio.h"
#include "installer/operaciones/estado_operaciones.h"
#include "installer/operaciones/listado_instancias.h"

class ControlServicio {
 public:
  ControlServicio(EstadoOperaciones& estado, ListadoInstancias& listado, ComandosServicio& comandos, int pausa_ms,
                  int limite_ms);

  // Stops the service and waits until a listing shows it stopped (or no
  // longer lists it). True at once when it is not running.
  bool detiene();
  // Starts the service when the listing shows it stopped, pauses, and with
  // `esperar_carga` waits until a listing shows it running.
  bool inicia(bool esperar_carga);
  void politica_reinicio();
  // The pause between the listings of a wait.
  void pausa() const { EstadoOperaciones::espera(pausa_ms_); }

 private:
  enum class Espera { Lista, Vencida, SinListado };
  // Lists again every pause until the selected service is running (or not,
  // by `corriendo`), tracing `esperando` before each pause; `fallo` shown
  // when the limit passes or the program is ending.
  Espera espera(bool corriendo, const QString& esperando, const QString& fallo);

  EstadoOperaciones& estado_;
  ListadoInstancias& listado_;
  ComandosServicio& comandos_;
  int pausa_ms_;
  int limite_ms_;
};
