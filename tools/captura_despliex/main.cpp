// captura_despliex DESPLIEX PNG - the installer window with the instances
// listed on this machine (ZEVSCM_DIR), saved as an image. Run it on the
// offscreen platform from the distribution folder (scripts/captura_despliex.sh
// does) so that the picture in the README is always the window the code builds.
#include <QApplication>
#include <QPixmap>
#include <QTableWidget>
#include <cstdio>

#include "installer/TFMInstalarKOR.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "uso: captura_despliex DESPLIEX PNG\n");
    return 2;
  }
  TFMInstalarKOR::Opciones opciones;
  opciones.ruta_programa = QString::fromLocal8Bit(argv[1]);  // its folder and version text
  opciones.dialogos = std::make_unique<DialogosGuion>(QStringList{QStringLiteral("no")});
  TFMInstalarKOR ventana(std::move(opciones));
  if (!ventana.FormCreate()) return 1;
  ventana.show();
  ventana.FormActivate();
  if (ventana.terminado()) return 1;
  ventana.SG1->setCurrentCell(1, 0);
  QApplication::processEvents();
  if (!ventana.grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "no se pudo escribir %s\n", argv[2]);
    return 1;
  }
  return 0;
}
