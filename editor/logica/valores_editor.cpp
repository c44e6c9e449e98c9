/*
 * Moves one section of an INI file into a ValoresEditor and back. Loading and saving each open
 * their own ArchivoIni, so nothing is kept between them except the caller's struct. A save copies
 * the file first, then reads it again, changes keys in memory and writes the whole document at
 * once, which is how keys not handled here survive.
 */
#include "editor/logica/valores_editor.h"

#include <QFile>
#include <QFileInfo>

#include "gui/comun/archivo_ini.h"

namespace {

const char* const kSeccion = "ZEVKOR";

QString lee(const ArchivoIni& ini, const char* clave, const QString& defecto) {
  return ini.lee(QLatin1String(kSeccion), QLatin1String(clave), defecto);
}

// The first non-empty of the key and its fallbacks.
QString lee_con_respaldo(const ArchivoIni& ini, const QStringList& claves, const QString& defecto) {
  QString v = ini.lee(QLatin1String(kSeccion), claves.first(), defecto);
  for (int i = 1; i < claves.size() && v.isEmpty(); ++i)
    v = ini.lee(QLatin1String(kSeccion), claves[i]);
  return v;
}

}  // namespace

QString ConfigZevkor::nombre_respaldo(const QString& archivo, const QDateTime& momento) {
  // MM is the month and mm the minute; without an AP marker hh counts 24 hours, so 2:07:09 pm ends
  // in _140709.
  return archivo + QLatin1Char('_') + momento.toString(QStringLiteral("yyyyMMdd_hhmmss"));
}

ConfigZevkor::Resultado ConfigZevkor::cargar(const QString& archivo, ValoresEditor& v) {
  ArchivoIni ini(archivo);
  // A missing file gives the same result as one without the section; v is untouched in both cases.
  if (!ini.carga()) return QFile::exists(archivo) ? Resultado::Ilegible : Resultado::SinSeccion;
  if (!ini.tiene_seccion(QLatin1String(kSeccion))) return Resultado::SinSeccion;

  v.ip1 = lee_con_respaldo(ini, {QStringLiteral("IP_ZEV_1"), QStringLiteral("IP_AS_1"),
                                 QStringLiteral("IPTARGET_1")}, v.ip1);
  v.ip2 = lee_con_respaldo(ini, {QStringLiteral("IP_ZEV_2"), QStringLiteral("IP_AS_2"),
                                 QStringLiteral("IPTARGET_2")}, v.ip2);
  v.puerto1 = lee(ini, "PORTTARGET_1", v.puerto1);
  v.puerto2 = lee(ini, "PORTTARGET_2", v.puerto2);
  v.puerto3 = lee(ini, "PORTTARGET_3", v.puerto3);
  v.ip_local = lee(ini, "IPSOURCE_1", v.ip_local);
  v.local1 = lee(ini, "PORTSOURCE_1", v.local1);
  v.local2 = lee(ini, "PORTSOURCE_2", v.local2);
  v.local3 = lee(ini, "PORTSOURCE_3", v.local3);
  bool numero = false;
  const int debug = lee(ini, "DEBUG", v.debug).toInt(&numero);
  // Text that is not a number gives 200, as 150 does; 0350 becomes 350.
  v.debug = numero && debug > 200 ? QString::number(debug) : QStringLiteral("200");
  v.test = lee(ini, "TEST", v.test);
  v.rol = lee(ini, "ROL", v.rol);
  return Resultado::Cargado;
}

bool ConfigZevkor::guardar(const QString& archivo, const ValoresEditor& v, bool directo,
                           const QDateTime& momento, QString* respaldo, QString* error) {
  const QString copia = nombre_respaldo(archivo, momento);
  if (respaldo) *respaldo = copia;
  // A second save within the same second replaces that second's copy, which
  // holds what the first save wrote.
  QFile::remove(copia);
  // QFile::copy refuses an existing target, hence the removal above. It also fails when archivo is
  // missing, so a save cannot create the file from nothing.
  if (!QFile::copy(archivo, copia)) {
    if (error) *error = QStringLiteral("no pudo copiarse ") + archivo + QStringLiteral(" a ") + copia;
    return false;
  }
  ArchivoIni ini(archivo);
  if (!ini.carga()) {
    if (error) *error = QStringLiteral("no pudo leerse ") + archivo;
    return false;
  }
  const QString s = QLatin1String(kSeccion);
  ini.escribe(s, QStringLiteral("CFGVER"), v.version);
  ini.escribe(s, QStringLiteral("DEBUG"), v.debug);
  ini.escribe(s, QStringLiteral("TEST"), v.test);
  // The role is judged by what the file holds, not by v.rol.
  if (directo) {
    ini.escribe(s, QStringLiteral("ROL"), QStringLiteral("MCDIR"));
  } else if (ini.lee(s, QStringLiteral("ROL")) == QLatin1String("MCDIR")) {
    ini.escribe(s, QStringLiteral("ROL"), QStringLiteral("MCAS"));
  }
  ini.escribe(s, QStringLiteral("IP_ZEV_1"), v.ip1);
  ini.escribe(s, QStringLiteral("IP_ZEV_2"), v.ip2);
  // The third address repeats the first.
  ini.escribe(s, QStringLiteral("IP_ZEV_3"), v.ip1);
  ini.escribe(s, QStringLiteral("PORTTARGET_1"), v.puerto1);
  ini.escribe(s, QStringLiteral("PORTTARGET_2"), v.puerto2);
  ini.escribe(s, QStringLiteral("PORTTARGET_3"), v.puerto3);
  ini.escribe(s, QStringLiteral("IPSOURCE_1"), v.ip_local);
  ini.escribe(s, QStringLiteral("PORTSOURCE_1"), v.local1);
  ini.escribe(s, QStringLiteral("PORTSOURCE_2"), v.local2);
  ini.escribe(s, QStringLiteral("PORTSOURCE_3"), v.local3);
  // Until this call the edits exist only in memory; if it fails, the dated copy still remains.
  if (!ini.guarda()) {
    if (error) *error = QStringLiteral("no pudo escribirse ") + archivo;
    return false;
  }
  return true;
}
