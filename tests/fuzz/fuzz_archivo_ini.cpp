// Fuzz target: the windows' INI reader/writer (ArchivoIni) on any file.
//  - A file it reads is written back so that reading it again gives the same
//    document: the same sections, keys, values and comments, line by line.
//  - Setting a key (section and key names and the value taken from the
//    input) gives that value on the next read, keeps every other line, and
//    survives the write.
//  - A file it refuses is left byte for byte as it was.
#include <unistd.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "gui/comun/archivo_ini.h"

namespace {

QByteArray lee_archivo(const QString& ruta) {
  QFile f(ruta);
  return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void escribe_archivo(const QString& ruta, const QByteArray& datos) {
  QFile f(ruta);
  if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(datos) != datos.size()) std::abort();
}

// A name for a section or key: letters, digits and '_' from `d` (at least one).
QString nombre(const uint8_t*& d, size_t& n) {
  QString r;
  while (n > 0 && r.size() < 8) {
    const char c = static_cast<char>(*d);
    ++d;
    --n;
    if (c == '/') break;
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') r += QLatin1Char(c);
  }
  return r.isEmpty() ? QStringLiteral("K") : r;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const QString carpeta = [] {
    char plantilla[] = "/tmp/fuzz-archivo-ini-XXXXXX";
    const char* d = mkdtemp(plantilla);
    return QString::fromLocal8Bit(d ? d : "/tmp");
  }();
  const QString ruta = carpeta + QStringLiteral("/prueba.ini");
  // The first bytes name what is set in the second part; the rest is the file.
  const size_t corte = size > 0 ? data[0] % 24 : 0;
  const uint8_t* param = data + (size > 0 ? 1 : 0);
  size_t n_param = corte < (size > 0 ? size - 1 : 0) ? corte : (size > 0 ? size - 1 : 0);
  const QByteArray original(reinterpret_cast<const char*>(param + n_param),
                            static_cast<int>(size - (size > 0 ? 1 : 0) - n_param));
  escribe_archivo(ruta, original);

  ArchivoIni ini(ruta);
  if (!ini.carga()) {
    // Refused: nothing is written over it.
    if (ini.guarda()) std::abort();
    if (lee_archivo(ruta) != original) std::abort();
    return 0;
  }
  const QString primero = ini.texto();
  if (!ini.guarda()) std::abort();
  ArchivoIni otra(ruta);
  if (!otra.carga()) std::abort();
  if (otra.texto() != primero) std::abort();

  // Setting one key.
  const QString seccion = nombre(param, n_param);
  const QString clave = nombre(param, n_param);
  const QString valor = nombre(param, n_param);
  const QStringList antes = primero.split(otra.fin_linea());
  otra.escribe(seccion, clave, valor);
  if (otra.lee(seccion, clave) != valor) std::abort();
  // Every other line stays: either the key's own line changed in place, or
  // lines were added and all the earlier ones are still there, in order.
  const QStringList despues = otra.texto().split(otra.fin_linea());
  if (despues.size() == antes.size()) {
    int cambiadas = 0;
    for (int i = 0; i < antes.size(); ++i) cambiadas += antes[i] != despues[i] ? 1 : 0;
    if (cambiadas > 1) std::abort();
  } else {
    if (despues.size() < antes.size()) std::abort();
    int j = 0;
    for (const QString& l : antes) {
      while (j < despues.size() && despues[j] != l) ++j;
      if (j == despues.size()) std::abort();
      ++j;
    }
  }
  const QString segundo = otra.texto();
  if (!otra.guarda()) std::abort();
  ArchivoIni tercera(ruta);
  if (!tercera.carga()) std::abort();
  if (tercera.texto() != segundo || tercera.lee(seccion, clave) != valor) std::abort();
  return 0;
}
