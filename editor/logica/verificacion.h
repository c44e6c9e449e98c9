// The checks applied to a field when the operator leaves it. A failure gives
// the text of the error box; a success the normalised value that goes back
// into the field.
#pragma once

#include <QString>

struct Verificacion {
  bool ok = false;
  QString valor;    // normalised value (on success)
  QString mensaje;  // error text (on failure)
};

class Verificador {
 public:
  // Four dot-separated decimal groups 0..255, the first 1..223; blanks removed.
  static Verificacion ip(const QString& texto);
  // An integer from 1024 to 65535; blanks removed.
  static Verificacion puerto(const QString& texto);
  // An integer from 200 to 999.
  static Verificacion debug(const QString& texto);
  // An integer from 0 to 9.
  static Verificacion inactividad(const QString& texto);

  static constexpr int kPuertoMaximo = 65535;
};
