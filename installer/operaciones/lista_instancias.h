// ListaInstancias - the installed agent instances as the installer lists
// them: row 0 the column titles, every further row one instance with the
// listing's columns Nombre, Alias, Path, Versión and Proceso. Plain data: the
// window's grid shows it row for row (so a row's index is the same in
// both), and the operations find an instance again by its Nombre, because
// each new listing rebuilds the list.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class TablaCsv;

class ListaInstancias {
 public:
  enum Columna { kNombre = 0, kAlias = 1, kPath = 2, kVersion = 3, kProceso = 4, kColumnas = 5 };

  // Empty: no title row either.
  void limpia() { filas_.clear(); }
  // A loaded listing, its first line as the titles.
  void carga(const TablaCsv& tabla);
  // Five titled columns when the listing gave fewer (the titles replaced),
  // and the title row when there is none.
  void completa();

  // Rows including the title row, and the widest row's cell count.
  int filas() const { return static_cast<int>(filas_.size()); }
  int columnas() const;
  // Instance rows (rows minus the title row; never negative).
  int instancias() const { return filas() > 1 ? filas() - 1 : 0; }
  // The cell's text; empty outside the list.
  QString celda(int fila, int columna) const;
  void pon_celda(int fila, int columna, const QString& texto);
  // The instance row whose Nombre is `nombre`, or -1.
  int fila_de(const QString& nombre) const;
  // The Proceso column as a number; 0 when empty or not a number.
  long proceso(int fila) const;
  QStringList nombres() const;
  // Appends an instance row of `celdas` (padded to the columns); its index.
  int agrega(const QStringList& celdas);
  // Every row, titles first: what the grid shows.
  const QList<QStringList>& datos() const { return filas_; }

  static QStringList titulos();

 private:
  QList<QStringList> filas_;
};
