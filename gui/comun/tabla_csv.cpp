/*
 * Splits separated text into rows of cells, which may differ in length, and reads cells back with
 * bounds checks.
 */
#include "gui/comun/tabla_csv.h"

#include <QFile>
#include <QStringDecoder>

bool TablaCsv::carga(const QString& ruta, QChar separador) {
  // Cleared before opening, so a failed load does not leave the earlier file's rows.
  filas_.clear();
  QFile f(ruta);
  if (!f.open(QIODevice::ReadOnly)) return false;
  const QByteArray datos = f.readAll();
  auto codificacion = QStringConverter::encodingForData(datos);
  QStringDecoder decodificador(codificacion.value_or(QStringConverter::Utf8),
                               QStringConverter::Flag::Default);
  interpreta(decodificador.decode(datos), separador);
  return true;
}

void TablaCsv::interpreta(const QString& texto, QChar separador) {
  filas_.clear();
  const QStringList lineas = texto.split(QLatin1Char('\n'));
  for (QString l : lineas) {
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    // Lines of blanks alone are dropped too, but ";;" is kept as three empty cells.
    if (l.trimmed().isEmpty()) continue;
    // Quotes have no special meaning: a separator inside them still splits.
    filas_.append(l.split(separador));
  }
}

int columnas_de(const QList<QStringList>& filas) {
  int n = 0;
  for (const QStringList& f : filas) n = std::max(n, static_cast<int>(f.size()));
  return n;
}

QString celda_de(const QList<QStringList>& filas, int fila, int columna) {
  if (fila < 0 || fila >= filas.size() || columna < 0 || columna >= filas[fila].size()) return QString();
  return filas[fila][columna];
}
