// RenombreInstancia - "CambiarAlias": a new description asked for the
// selected instance, given to its service as display name and description
// and shown in the list.
#pragma once

#include "gui/comun/comandos_servicio.h"
#include "installer/operaciones/estado_operaciones.h"

class RenombreInstancia {
 public:
  RenombreInstancia(EstadoOperaciones& estado, ComandosServicio& comandos);

  // Renames the selected instance. Takes the lock (a new installation, whose
  // last step this is, holds it already) and releases it.
  void renombra();

 private:
  // When `hecho` is false, warns (shown and traced) that `que` of the
  // service could not be given `alias`.
  void aplica(bool hecho, const QString& que, const QString& alias);

  EstadoOperaciones& estado_;
  ComandosServicio& comandos_;
};
