/*
 * Reads the preset file into memory and writes new or longer versions of it. `cargar` creates the
 * file if it is missing, then turns each name in LISTA into a record taken from the section of the
 * same name, so that name is the only link between the two. `crea_o_extiende` works on the disk
 * alone and leaves the loaded list as it was; a preset added there is offered after the next
 * `cargar`.
 */
#include "editor/logica/ambientes.h"

#include <QFile>
#include <QSaveFile>

#include "gui/comun/archivo_ini.h"

namespace {

const char* const kSeccion = "AMBIENTES";
const char* const kCrLf = "\r\n";

// A new file: the comment block, the section and LISTA, then the preset.
bool escribe_nuevo(const QString& archivo, const QString& nombre, const QString& ips,
                   const QString& puertos) {
  QStringList lineas = Ambientes::cabecera();
  lineas << QStringLiteral("[AMBIENTES]") << QStringLiteral("LISTA=") + nombre;
  // `cargar` passes three empty strings for a missing file, which gives just the comment block,
  // the section and "LISTA="; reading that back ends in the empty-list warning.
  if (!ips.isEmpty() || !puertos.isEmpty()) {
    lineas << QLatin1Char('[') + nombre + QLatin1Char(']');
    if (!ips.isEmpty()) lineas << QStringLiteral("IPS=") + ips;
    if (!puertos.isEmpty()) lineas << QStringLiteral("PORTS=") + puertos;
  }
  // QSaveFile writes to a temporary file and puts it in place only at commit, so a failed write
  // leaves an earlier file untouched.
  QSaveFile f(archivo);
  if (!f.open(QIODevice::WriteOnly)) return false;
  const QByteArray datos = (lineas.join(QLatin1String(kCrLf)) + QLatin1String(kCrLf)).toUtf8();
  if (f.write(datos) != datos.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

}  // namespace

QStringList Ambientes::cabecera() {
  return {
      QStringLiteral("#"),
      QStringLiteral("#  Archivo con las IPs y puertos centrales"),
      QStringLiteral("#"),
      QStringLiteral("# Instrucciones:"),
      QStringLiteral("#  Ingrese en la LISTA un nemotécnico de cada ambiente configurable"),
      QStringLiteral("#  separados por coma, la interfaz gráfica automáticamente agregará"),
      QStringLiteral("#  \"Otro\", que si se selecciona, permitirá modificar los valores."),
      QStringLiteral("#  Luego por cada uno de esos ambientes, ingrese las 2 posibles IPs"),
      QStringLiteral("#  y los 3 puertos en el siguiente orden: directa, recupero, refresh"),
  };
}

QStringList Ambientes::separa_lista(const QString& lista) {
  // For "Prod, ,Test," the split gives four pieces; the last is dropped and "Prod", "" and "Test"
  // remain. For ",," two empty pieces remain and the result is an empty list.
  QStringList piezas = lista.split(QLatin1Char(','));
  for (QString& p : piezas) p = p.trimmed();
  // Only one trailing piece goes: "Prod,," still keeps an empty name after "Prod".
  if (piezas.size() > 1 && piezas.last().isEmpty()) piezas.removeLast();
  for (const QString& p : piezas)
    if (!p.isEmpty()) return piezas;
  return QStringList();
}

void Ambientes::lee_puertos(const QString& texto, int& p1, int& p2, int& p3) {
  // Targets are written only for pieces that parse, so the caller sets the defaults. With a new
  // TAmbRec, "2001,x,2003" gives 2001, 0, 0: reading stops at the "x" and the 2003 is not used.
  // Pieces after the third are ignored.
  int* destino[] = {&p1, &p2, &p3};
  const QStringList piezas = texto.split(QLatin1Char(','));
  for (int i = 0; i < 3 && i < piezas.size(); ++i) {
    bool ok = false;
    const int v = piezas[i].trimmed().toInt(&ok);
    if (!ok) break;
    *destino[i] = v;
  }
}

// The comparison is case-sensitive, and with a repeated name the first one wins.
int Ambientes::busca(const QString& nombre) const {
  for (int i = 0; i < cuenta(); ++i)
    if (lista_[i].nombre == nombre) return i;
  return -1;
}

QStringList Ambientes::nombres() const {
  QStringList r;
  for (const TAmbRec& a : lista_) r << a.nombre;
  return r;
}

// Every path that only warns returns `Cargado` with `cargada_` false and no presets, so the caller
// can go on without them. After `Fatal` the list may already hold the presets read before the bad
// one, so the result must be checked before the list is used.
Ambientes::Resultado Ambientes::cargar(const QString& archivo, const Avisos& avisos) {
  cargada_ = false;
  lista_.clear();
  avisos.t(QStringLiteral("CargaAmbientes => ") + archivo);

  const QString por_defecto = QStringLiteral("Advertencia: se usarán los valores de ambientes por defecto");
  if (!QFile::exists(archivo) && !escribe_nuevo(archivo, QString(), QString(), QString())) {
    avisos.m(por_defecto);
    return Resultado::Cargado;
  }
  ArchivoIni ini(archivo);
  if (!ini.carga()) {
    avisos.m(por_defecto);
    return Resultado::Cargado;
  }
  if (!ini.tiene_seccion(QLatin1String(kSeccion))) {
    avisos.m(QStringLiteral("Advertencia: ") + archivo + QStringLiteral(" no existe la secciòn AMBIENTES"));
    return Resultado::Cargado;
  }
  const QString lista = ini.lee(QLatin1String(kSeccion), QStringLiteral("LISTA")).trimmed();
  if (lista.isEmpty()) {
    avisos.m(QStringLiteral("Advertencia: ") + archivo +
             QStringLiteral(" la lista de AMBIENTES está vacía"));
    return Resultado::Cargado;
  }
  QStringList nombres = separa_lista(lista);
  if (nombres.isEmpty()) {
    avisos.m(QStringLiteral("Advertencia: ") + archivo +
             QStringLiteral(", la lista de AMBIENTES está vacía"));
    return Resultado::Cargado;
  }
  // With 53 names the last two are dropped. This is traced but not shown in a box, since start-up
  // goes on normally.
  if (nombres.size() > kMaximo) {
    avisos.t(QStringLiteral("Advertencia: ") + archivo + QStringLiteral(" tiene ") +
             QString::number(nombres.size()) + QStringLiteral(" ambientes, se usan los primeros ") +
             QString::number(kMaximo));
    nombres = nombres.mid(0, kMaximo);
  }
  cargada_ = true;
  for (int i = 0; i < nombres.size(); ++i) {
    TAmbRec r;
    r.nombre = nombres[i];
    const QString ips = ini.lee(r.nombre, QStringLiteral("IPS")).trimmed();
    const QString puertos = ini.lee(r.nombre, QStringLiteral("PORTS")).trimmed();
    if (ips.isEmpty() || puertos.isEmpty()) {
      avisos.m(QStringLiteral("ERROR: ") + r.nombre +
               QStringLiteral(" se requiere la lista de IPs y PORTS, el programa terminará"));
      return Resultado::Fatal;
    }
    const QStringList dirs = ips.split(QLatin1Char(','));
    r.ip1 = dirs.value(0).trimmed();
    r.ip2 = dirs.value(1).trimmed();
    lee_puertos(puertos, r.puerto1, r.puerto2, r.puerto3);
    lista_.append(r);
    avisos.t(QStringLiteral("Reg: ") + QString::number(i) + QStringLiteral(", ") + r.nombre +
             QStringLiteral(", ") + r.ip1 + QStringLiteral(", ") + r.ip2 + QStringLiteral(", ") +
             QString::number(r.puerto1) + QStringLiteral(", ") + QString::number(r.puerto2) +
             QStringLiteral(", ") + QString::number(r.puerto3));
  }
  return Resultado::Cargado;
}

// Appends the name as it comes, so the caller must already have refused duplicates and names with
// commas or brackets, as `agrega_ambiente` does.
bool Ambientes::crea_o_extiende(const QString& archivo, const QString& nombre, const QString& ips,
                                const QString& puertos, const Avisos& avisos) {
  avisos.t(QStringLiteral("CreAmbiente [") + nombre + QLatin1Char(';') + ips + QLatin1Char(';') +
           puertos + QLatin1Char(']'));
  ArchivoIni ini(archivo);
  if (!ini.carga()) {
    // A file that is there but cannot be read, or is not text, is left as it
    // is: never replaced by a new one.
    if (QFile::exists(archivo)) return false;
    return escribe_nuevo(archivo, nombre, ips, puertos);
  }
  // A readable file without the section is replaced whole by a new one; its earlier text is not
  // carried over.
  if (!ini.tiene_seccion(QLatin1String(kSeccion))) return escribe_nuevo(archivo, nombre, ips, puertos);
  if (ini.tiene_clave(QLatin1String(kSeccion), QStringLiteral("LISTA"))) {
    const QString previa = ini.lee(QLatin1String(kSeccion), QStringLiteral("LISTA")).trimmed();
    // An empty list takes the name alone, because a leading comma would be read back as a preset
    // with an empty name.
    ini.escribe(QLatin1String(kSeccion), QStringLiteral("LISTA"),
                previa.isEmpty() ? nombre : previa + QLatin1Char(',') + nombre);
  }
  if (!ips.isEmpty()) ini.escribe(nombre, QStringLiteral("IPS"), ips);
  if (!puertos.isEmpty()) ini.escribe(nombre, QStringLiteral("PORTS"), puertos);
  // Up to here the changes exist only in `ini`; this is the step that puts them on disk.
  return ini.guarda();
}
