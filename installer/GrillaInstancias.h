// GrillaInstancias - the installer's view of its grid SG1: row 0 holds the
// column titles (hidden; the header shows them), every further row one
// installed instance with the listing's columns Nombre, Alias, Path,
// Versión and Proceso. Rows are found again by their Nombre, because each
// new listing rebuilds the grid.
#pragma once

#include <QString>
#include <QStringList>

class QTableWidget;
class TablaCsv;

class GrillaInstancias {
 public:
  enum Columna { kNombre = 0, kAlias = 1, kPath = 2, kVersion = 3, kProceso = 4, kColumnas = 5 };

  explicit GrillaInstancias(QTableWidget& grilla) : g_(grilla) {}

  // Empties the grid (no title row either).
  void limpia();
  // Puts a loaded listing into the grid.
  void llena(const TablaCsv& tabla);
  // Gives the grid five titled columns when it has fewer, shows the titles
  // in the header, hides row 0 and sizes the columns to their text.
  void completa();

  // Instance rows (row count minus the title row; never negative).
  int instancias() const;
  QString celda(int fila, int columna) const;
  void pon_celda(int fila, int columna, const QString& texto);
  // The row whose Nombre is `nombre`, or -1.
  int fila_de(const QString& nombre) const;
  // The Proceso column as a number; 0 when empty or not a number.
  long proceso(int fila) const;
  QStringList nombres() const;
  // Appends an instance row; returns its index.
  int agrega(const QStringList& celdas);

  static QStringList titulos();

 private:
  QTableWidget& g_;
};
