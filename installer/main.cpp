// Despliex: the installer of agent instances.
#include <QApplication>

#include "installer/TFMInstalarKOR.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  TFMInstalarKOR ventana{TFMInstalarKOR::Opciones{}};
  QObject::connect(&ventana, &TFMInstalarKOR::terminar, &app, [](int codigo) { QCoreApplication::exit(codigo); });
  // QCoreApplication::exit has no effect before exec runs, so a failed FormCreate has to end the
  // program by returning here.
  if (!ventana.FormCreate()) return 1;
  ventana.show();
  return app.exec();
}
