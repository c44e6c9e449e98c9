// ProgramaEditor - the configuration editor run for an instance, in
// installer mode. The operator works in it for as long as needed: the run is
// waited for while the installer's window goes on handling its events. The
// editor answers its own dialogs from ZEV_DIALOGOS_GUION_AJUSTEL when that
// is set; the installer's scripted answers are not its own.
//
// The installer's operations take it as an interface; ProgramaEditorQt
// starts the real program.
#pragma once

#include <QString>

#include "gui/comun/comandos_servicio.h"

class ProgramaEditor {
 public:
  virtual ~ProgramaEditor() = default;
  // Runs `editor instalador` in the folder `bin` and waits for it.
  virtual SalidaPrograma ejecuta(const QString& editor, const QString& bin) = 0;
};

class ProgramaEditorQt : public ProgramaEditor {
 public:
  SalidaPrograma ejecuta(const QString& editor, const QString& bin) override;
};
