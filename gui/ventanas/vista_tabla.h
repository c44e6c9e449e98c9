// The windows' grids show plain lists of rows: these put such a list into a
// QTableWidget (the data stay in the list; the grid only shows them).
#pragma once

#include <QList>
#include <QStringList>

class QTableWidget;

// As many rows and columns as `filas` (the widest row), row 0 holding the
// titles, which are also the column headers.
void muestra_filas(QTableWidget& grilla, const QList<QStringList>& filas);
