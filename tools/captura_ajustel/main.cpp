// captura_ajustel AJUSTEL PNG - the editor window as it opens in the current
// folder (an instance's bin folder), saved as an image. Run it on the
// offscreen platform (scripts/captura_ajustel.sh does) so that the picture in
// the README is always the window the code builds.
#include <QApplication>
#include <QPixmap>
#include <cstdio>

#include "editor/ActualizarCfgU.h"
#include "editor/FPausa.h"

int main(int argc, char* argv[]) {
  QApplication app(argc, argv);
  if (argc != 3) {
    std::fprintf(stderr, "uso: captura_ajustel AJUSTEL PNG\n");
    return 2;
  }
  TFPausa pausa;
  OpcionesAjustel opciones;
  opciones.ruta_programa = QString::fromLocal8Bit(argv[1]);  // its version text
  TActualizarCfgF ventana(&pausa, opciones);
  if (!ventana.FormCreate()) return 1;
  QApplication::processEvents();
  if (!ventana.grab().save(QString::fromLocal8Bit(argv[2]), "PNG")) {
    std::fprintf(stderr, "no se pudo escribir %s\n", argv[2]);
    return 1;
  }
  return 0;
}
