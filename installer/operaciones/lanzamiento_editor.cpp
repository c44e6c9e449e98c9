/*
 * Picks the editor program, takes the window out of its way, and lets the editor run only after
 * comparing versions. The exit code, a refusal and a failed listing are folded into one result,
 * where 0 alone means success.
 */
#include "installer/operaciones/lanzamiento_editor.h"

#include <QDir>
#include <QFileInfo>

#include "gui/comun/texto_version.h"
#include "installer/logica/version_punteada.h"

LanzamientoEditor::LanzamientoEditor(EstadoOperaciones& estado, ListadoInstancias& listado, ProgramaEditor& editor)
    : estado_(estado), listado_(listado), editor_(editor) {}

int LanzamientoEditor::configura(const QString& bin, const QString& origen, const QString& version) {
  const QString local = QDir(origen).filePath(QStringLiteral("Ajustel"));
  // `bin` is joined as plain text and needs its final '/', while `origen` goes through QDir and
  // does not.
  const QString editor = QFileInfo::exists(local) ? local : bin + QStringLiteral("Ajustel");
  VistaInstalador& vista = estado_.vista();
  vista.encima(false);
  vista.oculta(true);
  const int rc = ejecuta(editor, bin, version);
  // When the program is ending the window stays hidden.
  if (estado_.terminado()) return rc;
  vista.encima(true);
  vista.oculta(false);
  vista.repinta();
  return rc;
}

int LanzamientoEditor::ejecuta(const QString& editor, const QString& bin, const QString& version) {
  estado_.traza(QStringLiteral("Ejecutando el configurador => ") + editor + QStringLiteral(", ") + bin);
  const QString programa = bin + QStringLiteral("Tramex");
  estado_.traza(QStringLiteral("GetVerExe(") + programa + QStringLiteral(")"));
  const QString instalada = texto_version(programa).version_producto;
  // A refusal returns before the editor starts and without a new listing, so the shared list stays
  // as it was.
  if (VersionPunteada::instalada_mas_nueva(instalada.toStdString(), version.toStdString())) {
    estado_.error(QStringLiteral("ERROR de versiones. \r\nActual  :") + instalada + QStringLiteral("\r\n") +
                  QStringLiteral("Nueva  :") + version);
    return -1;
  }

  const SalidaPrograma s = editor_.ejecuta(editor, bin);
  // This value is only traced; the caller gets the editor's own code.
  const int resultado = s.normal ? 0 : -1;
  estado_.traza(QStringLiteral("  Result=") + QString::number(resultado) + QStringLiteral(", rc=") +
                QString::number(s.estado) + QStringLiteral(", ley=") + QString::fromLocal8Bit(s.texto));
  // The listing is repeated even after a failed editor run, and its failure outranks the exit
  // code.
  if (!listado_.lista()) return -1;
  // A failing editor is a failure whether it printed anything or not.
  return s.normal ? s.estado : -1;
}
