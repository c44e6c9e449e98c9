/*
 * Builds installer windows on scripted answers and drives them through the same queue those
 * answers come from, so added lines can be both actions and replies to the dialogs they open.
 */
#include "ayuda_instalador.h"

#include <QTableWidget>

#include "gui/ventanas/acciones_guion.h"

namespace instalador_prueba {

std::unique_ptr<TFMInstalarKOR> MaquinaVentana::ventana(const QStringList& respuestas) {
  auto guion = std::make_unique<DialogosGuion>(respuestas);
  // Kept before the move: the window then owns the dialogs, so guion() is valid only while the
  // latest window lives.
  guion_ = guion.get();
  TFMInstalarKOR::Opciones op;
  op.ruta_programa = distribucion() + "/Despliex";
  op.dialogos = std::move(guion);
  op.privilegios = [] { return true; };
  auto v = std::make_unique<TFMInstalarKOR>(std::move(op));
  v->FormCreate();
  return v;
}

void opera(TFMInstalarKOR& v, const QStringList& lineas) {
  // Holds only for windows whose dialogs are a DialogosGuion, as ventana makes them.
  auto& guion = static_cast<DialogosGuion&>(v.dialogos());
  for (const QString& l : lineas) guion.agrega(l);
  ejecuta_acciones(&v, guion);
}

int fila_de(const TFMInstalarKOR& v, const QString& nombre) {
  // Row 0 is skipped and never matches.
  for (int f = 1; f < v.SG1->rowCount(); ++f) {
    const QTableWidgetItem* i = v.SG1->item(f, 0);
    if (i && i->text() == nombre) return f;
  }
  return -1;
}

std::unique_ptr<TFMInstalarKOR> DosInstancias::ventana(const QStringList& respuestas) {
  auto v = m.ventana(respuestas);
  v->FormActivate();
  EXPECT_FALSE(v->terminado());
  return v;
}

}  // namespace instalador_prueba
