// Ajustel: the configuration editor of an agent instance. Started in the
// instance's bin folder; the argument "instalador" puts it in installer mode.
#include <QApplication>

#include "editor/ActualizarCfgU.h"
#include "editor/FPausa.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  app.setApplicationName(QStringLiteral("Ajustel"));
  TFPausa pausa;
  OpcionesAjustel opciones;
  opciones.argumentos = app.arguments().mid(1);
  TActualizarCfgF ventana(&pausa, opciones);
  if (!ventana.FormCreate()) return 1;
  return app.exec();
}
