/*
 * Holds the listing as rows of text whose lengths may differ. Searches and name lists start at row
 * 1, because row 0 holds the titles.
 */
#include "installer/operaciones/lista_instancias.h"

#include "gui/comun/tabla_csv.h"

QStringList ListaInstancias::titulos() {
  return {QStringLiteral("Nombre"), QStringLiteral("Alias"), QStringLiteral("Path"), QStringLiteral("Versión"),
          QStringLiteral("Proceso")};
}

void ListaInstancias::carga(const TablaCsv& tabla) { filas_ = tabla.datos(); }

void ListaInstancias::completa() {
  // Row 0 must exist before its titles can be replaced. Data rows are not padded here.
  if (filas_.isEmpty()) filas_.append(QStringList());
  if (columnas() < kColumnas) filas_[0] = titulos();
}

int ListaInstancias::columnas() const { return columnas_de(filas_); }

QString ListaInstancias::celda(int fila, int columna) const { return celda_de(filas_, fila, columna); }

void ListaInstancias::pon_celda(int fila, int columna, const QString& texto) {
  // A cell outside the list is ignored, but a short row grows: writing column 4 of a two-cell row
  // makes it five cells long.
  if (fila < 0 || fila >= filas() || columna < 0) return;
  QStringList& f = filas_[fila];
  while (f.size() <= columna) f.append(QString());
  f[columna] = texto;
}

int ListaInstancias::fila_de(const QString& nombre) const {
  for (int f = 1; f < filas(); ++f)
    if (celda(f, kNombre) == nombre) return f;
  return -1;
}

long ListaInstancias::proceso(int fila) const {
  bool ok = false;
  // The whole cell must be a number: "12a" gives 0, the same as a stopped service.
  const long p = celda(fila, kProceso).trimmed().toLong(&ok);
  return ok ? p : 0;
}

QStringList ListaInstancias::nombres() const {
  QStringList r;
  for (int f = 1; f < filas(); ++f) r << celda(f, kNombre);
  return r;
}

int ListaInstancias::agrega(const QStringList& celdas) {
  if (filas_.isEmpty()) completa();
  // Surplus cells are cut: in a five-column list, seven cells lose the last two.
  QStringList fila = celdas.mid(0, std::max(columnas(), static_cast<int>(kColumnas)));
  while (fila.size() < columnas()) fila.append(QString());
  filas_.append(fila);
  return filas() - 1;
}
