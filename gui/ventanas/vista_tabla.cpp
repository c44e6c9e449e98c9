/*
 * Rebuilds a grid from a list of rows; the grid owns the new items, and cells missing from short
 * rows stay without one.
 */
#include "gui/ventanas/vista_tabla.h"

#include <QTableWidget>

#include "gui/comun/tabla_csv.h"

void muestra_filas(QTableWidget& grilla, const QList<QStringList>& filas) {
  grilla.clear();
  grilla.setRowCount(static_cast<int>(filas.size()));
  grilla.setColumnCount(columnas_de(filas));
  for (int f = 0; f < filas.size(); ++f)
    for (int c = 0; c < filas[f].size(); ++c) grilla.setItem(f, c, new QTableWidgetItem(filas[f][c]));
  if (!filas.isEmpty()) grilla.setHorizontalHeaderLabels(filas.first());
}
