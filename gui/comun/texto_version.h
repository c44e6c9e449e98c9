// The version text a window shows and traces: eight lines built from the
// version resource of a program file.
#pragma once

#include <QString>

struct TextoVersion {
  QString texto;             // "Compañia: ...\n...\nVersiónProducto: ..."
  QString version_producto;  // ProductVersion (empty when unreadable)
};

TextoVersion texto_version(const QString& ruta_programa);
