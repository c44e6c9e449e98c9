/*
 * Checks the text of one field and returns either its normalised form or an error message. Each
 * check strips the spaces, tests the form, then the range, and rebuilds the value from the parsed
 * number, so +0250 comes back as 250. No state is kept, and the error texts start with or quote
 * the stripped input.
 */
#include "editor/logica/verificacion.h"

#include <QStringList>

namespace {

QString sin_blancos(const QString& texto) {
  QString r = texto;
  r.remove(QLatin1Char(' '));
  return r;
}

Verificacion falla(const QString& mensaje) { return {false, QString(), mensaje}; }
Verificacion bien(const QString& valor) { return {true, valor, QString()}; }

// An optional sign and decimal digits, as the integer conversion reads them.
bool entero(const QString& t, long long& v) {
  // At most 18 characters always fit in a long long, so a longer entry is reported as an invalid
  // integer, not as out of range.
  if (t.isEmpty() || t.size() > 18) return false;
  int i = (t[0] == QLatin1Char('-') || t[0] == QLatin1Char('+')) ? 1 : 0;
  if (i == t.size()) return false;
  for (int k = i; k < t.size(); ++k)
    if (t[k] < QLatin1Char('0') || t[k] > QLatin1Char('9')) return false;
  bool ok = false;
  v = t.toLongLong(&ok);
  return ok;
}

Verificacion no_entero(const QString& t) {
  return falla(QLatin1Char('"') + t + QStringLiteral("\" is an invalid integer"));
}

// An integer from `minimo` to `maximo`; otherwise the value and `mensaje`.
Verificacion en_rango(const QString& texto, int minimo, int maximo, const char* mensaje) {
  const QString t = sin_blancos(texto);
  long long v = 0;
  if (!entero(t, v)) return no_entero(t);
  if (v < minimo || v > maximo) return falla(t + QString::fromUtf8(mensaje));
  return bien(QString::number(v));
}

}  // namespace

Verificacion Verificador::ip(const QString& texto) {
  const QString t = sin_blancos(texto);
  const QStringList grupos = t.split(QLatin1Char('.'));
  const QString invalida = t + QStringLiteral(" no es una IP válida");
  if (grupos.size() != 4) return falla(invalida);
  int n[4];
  for (int i = 0; i < 4; ++i) {
    const QString& g = grupos[i];
    // Two dots in a row leave an empty group, refused here.
    if (g.isEmpty() || g.size() > 3) return falla(invalida);
    for (QChar c : g)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return falla(invalida);
    n[i] = g.toInt();
    if (n[i] > 255) return falla(invalida);
  }
  if (n[0] < 1 || n[0] > 223) return falla(t + QStringLiteral(" el primer grupo debe ser de 1 to 223"));
  return bien(QStringLiteral("%1.%2.%3.%4").arg(n[0]).arg(n[1]).arg(n[2]).arg(n[3]));
}

Verificacion Verificador::puerto(const QString& texto) {
  const QString t = sin_blancos(texto);
  long long v = 0;
  if (!entero(t, v)) return no_entero(t);
  // Each bound has its own message, which is why en_rango is not used: 1023 fails here, 65536 on
  // the next line.
  if (v <= 1023) return falla(t + QStringLiteral(" el puerto debe ser mayor a 1023"));
  if (v > kPuertoMaximo) return falla(t + QStringLiteral(" el puerto debe ser menor a 65536"));
  return bien(QString::number(v));
}

Verificacion Verificador::debug(const QString& texto) {
  return en_rango(texto, 200, 999, " el nivel debe ser mayor o igual que 200 y menor que 1.000");
}

Verificacion Verificador::inactividad(const QString& texto) {
  return en_rango(texto, 0, 9, " la inactividad debe ser mayor o igual que 0 y menor que 10");
}
