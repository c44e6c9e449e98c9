// RemocionInstancia - "Remover": the selected instance's service stopped and
// removed, and on a second Yes its folders bin, log and tmp and its KOR.id,
// only when the folder really holds an instance that is neither the
// installer's source folder nor the installer's own folder (RaizInstancia).
#pragma once

#include <QString>

#include "gui/comun/comandos_servicio.h"
#include "installer/operaciones/control_servicio.h"
#include "installer/operaciones/estado_operaciones.h"

class RemocionInstancia {
 public:
  // `carpeta_programa`: the folder of the installer's program file.
  RemocionInstancia(EstadoOperaciones& estado, ControlServicio& control, ComandosServicio& comandos,
                    QString carpeta_programa);

  // Removes the selected instance (the lock held); `origen` is the
  // installer's source folder.
  void remueve(const QString& origen);

 private:
  void remueve_directorios(const QString& linea, const QString& origen);

  EstadoOperaciones& estado_;
  ControlServicio& control_;
  ComandosServicio& comandos_;
  QString carpeta_programa_;
};
