// Fuzz target: the listing's CSV loader (TablaCsv) on any file: UTF-8 or any
// text with a byte-order mark, any line ends. Every non-blank line is one
// row; a row's cells joined by the separator give the line back; no cell
// holds a line end; the lookups stay inside the table.
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringDecoder>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gui/comun/tabla_csv.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QString ruta = [] {
    char plantilla[] = "/tmp/fuzz-tabla-csv-XXXXXX";
    const char* d = mkdtemp(plantilla);
    return QString::fromLocal8Bit(d ? d : "/tmp") + QStringLiteral("/output.csv");
  }();
  const QByteArray datos(reinterpret_cast<const char*>(data), static_cast<int>(size));
  {
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(datos) != datos.size()) std::abort();
  }
  TablaCsv t;
  if (!t.carga(ruta)) std::abort();

  // The text as the loader decodes it, line by line.
  QStringDecoder dec(QStringConverter::encodingForData(datos).value_or(QStringConverter::Utf8));
  const QStringList lineas = QString(dec.decode(datos)).split(QLatin1Char('\n'));
  int fila = 0;
  for (QString l : lineas) {
    if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    if (l.trimmed().isEmpty()) continue;
    if (fila >= t.filas()) std::abort();
    if (t.datos()[fila].join(QLatin1Char(';')) != l) std::abort();
    ++fila;
  }
  if (fila != t.filas()) std::abort();
  int mas_ancha = 0;
  for (int f = 0; f < t.filas(); ++f) {
    const int n = static_cast<int>(t.datos()[f].size());
    if (n > mas_ancha) mas_ancha = n;
    for (int c = 0; c < n; ++c) {
      const QString celda = t.celda(f, c);
      if (celda.contains(QLatin1Char('\n')) || celda.contains(QLatin1Char(';'))) std::abort();
    }
  }
  if (t.columnas() != mas_ancha) std::abort();
  if (!t.celda(-1, 0).isEmpty() || !t.celda(t.filas(), 0).isEmpty() || !t.celda(0, mas_ancha).isEmpty()) std::abort();
  return 0;
}
