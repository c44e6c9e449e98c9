// RegistroServicio - an instance's service registered by its own agent:
// "<bin>/Tramex NAME -i2", its output added to <raiz>/log/Tramex.out.
#pragma once

#include <QString>
#include <functional>

#include "gui/comun/comandos_servicio.h"

class RegistroServicio {
 public:
  using Trazador = std::function<void(const QString&)>;

  RegistroServicio(ComandosServicio& comandos, Trazador traza);

  // Registers the service `nombre` with the agent `programa` of the
  // instance at `raiz`. The agent's exit status, or -1 when it did not
  // start, did not end in time or crashed.
  int registra(const QString& programa, const QString& nombre, const QString& raiz);

 private:
  ComandosServicio& comandos_;
  Trazador traza_;
};
