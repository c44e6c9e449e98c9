// The scripted operator actions of a window: the lines of a Dialogos script
// (gui/comun/dialogos.h) that click, choose a row, type or close, done with
// the widgets' own input.
#pragma once

#include <QString>
#include <functional>

#include "gui/comun/dialogos.h"

class QWidget;

// Called after each scripted action has returned, with its line.
using TrasAccion = std::function<void(const QString& accion)>;

// Runs the script's actions on `ventana` now, one after another, each when
// the one before has returned (dialogs an action opens take the answers
// that follow its line), until the script's next line is not an action or
// the window is gone. What each action line does:
//   "pulsa:NAME"        clicks the button NAME (push button, check box,
//                       radio button; the editor's environment choices are
//                       the radio buttons RDAmbiente_<index>, presets first
//                       in LISTA order, then "Otro"); a disabled one is not
//                       clicked
//   "accion:NAME"       triggers the action or menu item NAME (the
//                       installer's popup items PUM1MIDet, PUM1MRun,
//                       PUM1MRem, PUM1Conf, PUM1MAct, CambiarAlias), when
//                       enabled
//   "fila:NOMBRE"       makes current the row of the window's visible grid
//                       whose "Nombre" column holds NOMBRE (first column
//                       when no column has that title)
//   "doble:NAME"        double-clicks widget NAME with the left button: on
//                       a grid (SG1) the selected row, on the window's own
//                       name the window, on anything else its middle
//   "teclea:NAME=VALUE" types VALUE into the text field NAME over what it
//                       holds (key by key, as the keyboard does: a
//                       read-only field takes nothing, a mask takes only
//                       what fits), then leaves the field, which runs the
//                       field's check
//   "clic:NAME"         clicks the label (or any widget) NAME
//   "cierra"            closes the window, as its close button does
// Actions naming nothing the window has are recorded and skipped. While a
// run is going on for a window (an action's waits handle events), another
// run for it returns at once, so it cannot take the lines meant for later.
// `tras`, when given, is called after each action.
void ejecuta_acciones(QWidget* ventana, Dialogos& dialogos, const TrasAccion& tras = TrasAccion());

// ejecuta_acciones() once `ventana`'s event loop runs.
void programa_acciones(QWidget* ventana, Dialogos& dialogos, TrasAccion tras = TrasAccion());
