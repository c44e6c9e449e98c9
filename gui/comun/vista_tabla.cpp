/*
 * Fills a table widget from rows of text, replacing its earlier contents.
 */
#include "gui/comun/vista_tabla.h"

#include <QTableWidget>

void muestra_filas(QTableWidget& grilla, const QList<QStringList>& filas) {
  int columnas = 0;
  for (const QStringList& f : filas) columnas = std::max(columnas, static_cast<int>(f.size()));
  grilla.clear();
  grilla.setRowCount(static_cast<int>(filas.size()));
  grilla.setColumnCount(columnas);
  for (int f = 0; f < filas.size(); ++f)
    for (int c = 0; c < filas[f].size(); ++c) grilla.setItem(f, c, new QTableWidgetItem(filas[f][c]));
  // The titles also stay as grid row 0, so data starts at row 1.
  if (!filas.isEmpty()) grilla.setHorizontalHeaderLabels(filas.first());
}
