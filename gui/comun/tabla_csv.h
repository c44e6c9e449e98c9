// TablaCsv - the grid loader: a ";"-separated file read into rows of cells,
// the first line (the titles) as row 0, empty lines skipped. The text is
// UTF-8, or UTF-16 when it starts with a byte-order mark; CR LF and LF line
// ends are both read. Plain data: no widget, no application object needed
// (the grids show the rows through muestra_filas(), gui/ventanas/vista_tabla.h).
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// Rows of cells as the grids show them: the widest row's cell count, and a
// cell's text (empty outside the rows).
int columnas_de(const QList<QStringList>& filas);
QString celda_de(const QList<QStringList>& filas, int fila, int columna);

class TablaCsv {
 public:
  // False when the file cannot be read (the table is then empty).
  bool carga(const QString& ruta, QChar separador = QLatin1Char(';'));
  void interpreta(const QString& texto, QChar separador = QLatin1Char(';'));

  int filas() const { return static_cast<int>(filas_.size()); }
  // The widest row's cell count.
  int columnas() const { return columnas_de(filas_); }
  // The cell's text; empty outside the table.
  QString celda(int fila, int columna) const { return celda_de(filas_, fila, columna); }
  const QList<QStringList>& datos() const { return filas_; }

 private:
  QList<QStringList> filas_;
};
