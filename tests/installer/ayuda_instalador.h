// Helpers of the installer's window tests: the machine of
// maquina_instalador.h with the installer window on scripted answers.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

#include "gui/comun/dialogos.h"
#include "installer/TFMInstalarKOR.h"
#include "maquina_instalador.h"

namespace instalador_prueba {

class MaquinaVentana : public Maquina {
 public:
  // A window over the distribution folder with these answers; FormCreate done.
  std::unique_ptr<TFMInstalarKOR> ventana(const QStringList& respuestas);
  DialogosGuion& guion() { return *guion_; }

 private:
  DialogosGuion* guion_ = nullptr;
};

// The operator at work on `v`: script lines (actions and the answers to
// the dialogs they open) run now, as a script file runs them.
void opera(TFMInstalarKOR& v, const QStringList& lineas);
// The grid's row holding `nombre`, or -1.
int fila_de(const TFMInstalarKOR& v, const QString& nombre);

// Two instances (ConDosInstancias) and the window over them.
class DosInstancias : public ConDosInstancias<MaquinaVentana> {
 protected:
  // The window after its first listing.
  std::unique_ptr<TFMInstalarKOR> ventana(const QStringList& respuestas);
};

}  // namespace instalador_prueba
