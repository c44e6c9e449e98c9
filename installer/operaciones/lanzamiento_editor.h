// LanzamientoEditor - the configuration editor run on an instance's bin
// folder, with the window hidden meanwhile: the one of the installer's
// source folder, else the instance's own. Refused when the instance's agent
// is newer than the installer's version. The instances are listed again
// after it.
#pragma once

#include <QString>

#include "installer/operaciones/estado_operaciones.h"
#include "installer/operaciones/listado_instancias.h"
#include "installer/operaciones/programa_editor.h"

class LanzamientoEditor {
 public:
  LanzamientoEditor(EstadoOperaciones& estado, ListadoInstancias& listado, ProgramaEditor& editor);

  // Runs the editor on `bin` (ending in '/'); `origen` is the installer's
  // source folder, `version` its product version. The editor's exit code
  // (0: saved), or -1 when it was refused, did not run or the listing after
  // it failed.
  int configura(const QString& bin, const QString& origen, const QString& version);

 private:
  int ejecuta(const QString& editor, const QString& bin, const QString& version);

  EstadoOperaciones& estado_;
  ListadoInstancias& listado_;
  ProgramaEditor& editor_;
};
