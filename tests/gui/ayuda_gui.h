// Helpers of the window tests: a temporary folder, files as text.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <ostream>

// GoogleTest prints Qt strings as text.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
inline void PrintTo(const QByteArray& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace gui_prueba {

QByteArray lee_bytes(const QString& ruta);
void escribe_bytes(const QString& ruta, const QByteArray& datos);

}  // namespace gui_prueba
