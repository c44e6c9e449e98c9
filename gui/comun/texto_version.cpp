/*
 * Turns a program file's version fields into labelled lines for display, plus the product version
 * on its own.
 */
#include "gui/comun/texto_version.h"

#include <QStringList>

#include "platform/version/version_info.h"

TextoVersion texto_version(const QString& ruta_programa) {
  VersionInfo v;
  lee_version(ruta_programa.toStdString(), v);  // an unreadable file leaves every field empty
  // The fields are decoded as UTF-8.
  auto q = [](const std::string& s) { return QString::fromStdString(s); };
  const QStringList lineas = {
      QStringLiteral("Compañia: ") + q(v.CompanyName),
      QStringLiteral("Descripción: ") + q(v.FileDescription),
      QStringLiteral("VersiónArchivo: ") + q(v.FileVersion),
      QStringLiteral("NombreInterno: ") + q(v.InternalName),
      QStringLiteral("Copyright: ") + q(v.LegalCopyright),
      QStringLiteral("NombreOriginal: ") + q(v.OriginalFilename),
      QStringLiteral("NombreProducto: ") + q(v.ProductName),
      QStringLiteral("VersiónProducto: ") + q(v.ProductVersion),
  };
  // The labels do not depend on the fields, so an unreadable file still gives eight lines, with
  // nothing after each label.
  return {lineas.join(QLatin1Char('\n')), q(v.ProductVersion)};
}
