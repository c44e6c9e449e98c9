/*
 * Wraps a table widget it does not own, treating row 0 as titles and rows from 1 on as instances.
 * A listing goes in through llena, and completa then repairs and formats the grid. Lookups read
 * the widget directly, so a row index is good only until the next rebuild.
 */
#include "installer/GrillaInstancias.h"

#include <QHeaderView>
#include <QTableWidget>

#include "gui/comun/tabla_csv.h"

QStringList GrillaInstancias::titulos() {
  return {QStringLiteral("Nombre"), QStringLiteral("Alias"), QStringLiteral("Path"),
          QStringLiteral("Versión"), QStringLiteral("Proceso")};
}

void GrillaInstancias::limpia() {
  g_.clear();
  // clear() empties the cells but keeps the row count, so the rows are dropped separately.
  g_.setRowCount(0);
}

void GrillaInstancias::llena(const TablaCsv& tabla) { tabla.llena(g_); }

void GrillaInstancias::completa() {
  if (g_.columnCount() < kColumnas) {
    g_.setColumnCount(kColumnas);
    if (g_.rowCount() < 1) g_.setRowCount(1);
    const QStringList t = titulos();
    for (int c = 0; c < kColumnas; ++c) pon_celda(0, c, t[c]);
  }
  if (g_.rowCount() < 1) g_.setRowCount(1);
  QStringList cabecera;
  for (int c = 0; c < g_.columnCount(); ++c) cabecera << celda(0, c);
  // The header is filled from row 0 before that row is hidden.
  g_.setHorizontalHeaderLabels(cabecera);
  g_.setRowHidden(0, true);
  g_.resizeColumnsToContents();
  for (int c = 0; c < g_.columnCount(); ++c) g_.setColumnWidth(c, g_.columnWidth(c) + 12);
}

// Four rows give 3 instances; an empty grid gives 0, not -1.
int GrillaInstancias::instancias() const { return g_.rowCount() > 1 ? g_.rowCount() - 1 : 0; }

QString GrillaInstancias::celda(int fila, int columna) const { return texto_celda(g_, fila, columna); }

void GrillaInstancias::pon_celda(int fila, int columna, const QString& texto) {
  if (QTableWidgetItem* i = g_.item(fila, columna)) {
    i->setText(texto);
  } else {
    g_.setItem(fila, columna, new QTableWidgetItem(texto));
  }
}

int GrillaInstancias::fila_de(const QString& nombre) const {
  // Starts at 1 so that the title "Nombre" never matches; with duplicates the first row wins.
  for (int f = 1; f < g_.rowCount(); ++f)
    if (celda(f, kNombre) == nombre) return f;
  return -1;
}

long GrillaInstancias::proceso(int fila) const {
  bool ok = false;
  const long p = celda(fila, kProceso).trimmed().toLong(&ok);
  return ok ? p : 0;
}

QStringList GrillaInstancias::nombres() const {
  QStringList r;
  for (int f = 1; f < g_.rowCount(); ++f) r << celda(f, kNombre);
  return r;
}

int GrillaInstancias::agrega(const QStringList& celdas) {
  const int f = g_.rowCount();
  g_.setRowCount(f + 1);
  // Surplus values are dropped.
  for (int c = 0; c < celdas.size() && c < g_.columnCount(); ++c) pon_celda(f, c, celdas[c]);
  return f;
}
