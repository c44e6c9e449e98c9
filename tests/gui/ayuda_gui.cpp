/*
 * Reads and replaces whole files as untranslated bytes, so "\r\n" line ends survive.
 */
#include "gui/ayuda_gui.h"

#include <QFile>

namespace gui_prueba {

QByteArray lee_bytes(const QString& ruta) {
  QFile f(ruta);
  // A missing file gives the same result as an empty one.
  if (!f.open(QIODevice::ReadOnly)) return QByteArray();
  return f.readAll();
}

void escribe_bytes(const QString& ruta, const QByteArray& datos) {
  QFile f(ruta);
  if (f.open(QIODevice::WriteOnly | QIODevice::Truncate)) f.write(datos);
}

}  // namespace gui_prueba
