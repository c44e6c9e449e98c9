// CarpetasInstancia - an instance's folders and files: for a new instance
// the operator's choice of its root, checked and created with bin, log and
// tmp; for an installation or an update the distribution's files copied
// into bin (CopiaInstancia's rules), KOR.id and a configuration in place.
//
// Root runs the programs copied there: a folder that somebody else can
// change (or could have prepared) is refused before anything is made or
// copied.
#pragma once

#include <QString>

#include "installer/operaciones/estado_operaciones.h"

class CarpetasInstancia {
 public:
  explicit CarpetasInstancia(EstadoOperaciones& estado);

  // Asks for the root of a new instance and makes it and its folders. The
  // root ending in '/', or empty when cancelled or refused (the error shown).
  QString crea();
  // Copies the files of `origen` into `bin` and writes <raiz>/KOR.id; the
  // model ZEVKOR.cfg when bin has none. False (the error shown) when bin
  // is not safe or no configuration could be put there; `proceso` is the
  // instance's Proceso, for the message.
  bool copia(const QString& origen, const QString& bin, const QString& raiz, long proceso);

 private:
  EstadoOperaciones& estado_;
};
