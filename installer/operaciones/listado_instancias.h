// ListadoInstancias - the installer's listing of the installed instances
// (CargarGrilla): the service commands' listing loaded into the shared list,
// the window told before and after. Operations list again while they wait
// for a stop or a start, and after the editor has run.
//
// A listing made outside any operation that finds no instance offers a new
// one: `sin_instancias`, given at construction, runs then; when the list is
// still empty after it, the program ends.
#pragma once

#include <QString>
#include <functional>

#include "gui/comun/comandos_servicio.h"
#include "installer/operaciones/estado_operaciones.h"

class ListadoInstancias {
 public:
  ListadoInstancias(EstadoOperaciones& estado, ComandosServicio& comandos, QString ruta_programa,
                    std::function<void()> sin_instancias);

  // The listing. False when the program ends (the listing failed: exit
  // code 1; or nothing is installed and nothing was: exit code 0).
  bool lista();
  // A click on the title: after five, the listing keeps its files.
  void clic_titulo() { ++clicks_titulo_; }

 private:
  EstadoOperaciones& estado_;
  ComandosServicio& comandos_;
  QString ruta_programa_;
  std::function<void()> sin_instancias_;
  int clicks_titulo_ = 0;
};
