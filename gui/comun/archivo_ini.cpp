#include "gui/comun/archivo_ini.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>

namespace {

bool es_comentario(const QString& t) {
  return t.startsWith(QLatin1Char(';')) || t.startsWith(QLatin1Char('#'));
}

// "[name]" -> name; empty (and false) for any other line.
bool es_cabecera(const QString& linea, QString* nombre) {
  const QString t = linea.trimmed();
  if (!t.startsWith(QLatin1Char('['))) return false;
  const int cierre = t.indexOf(QLatin1Char(']'));
  if (cierre < 0) return false;
  if (nombre) *nombre = t.mid(1, cierre - 1).trimmed();
  return true;
}

// "key=value" -> position of '=' and the trimmed key; false for other lines.
bool es_clave(const QString& linea, int* igual, QString* clave) {
  const QString t = linea.trimmed();
  if (t.isEmpty() || es_comentario(t) || t.startsWith(QLatin1Char('['))) return false;
  const int eq = linea.indexOf(QLatin1Char('='));
  if (eq <= 0) return false;
  const QString k = linea.left(eq).trimmed();
  if (k.isEmpty()) return false;
  if (igual) *igual = eq;
  if (clave) *clave = k;
  return true;
}

// The text of `datos` as UTF-8; false when they are not valid UTF-8.
bool decodifica_utf8(const QByteArray& datos, QString* texto) {
  QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
  const QString t = utf8.decode(datos);
  if (utf8.hasError()) return false;
  if (texto) *texto = t;
  return true;
}

bool mismo_nombre(const QString& a, const QString& b) {
  return a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace

ArchivoIni::ArchivoIni(const QString& ruta) : ruta_(ruta), fin_linea_(QStringLiteral("\n")) {}

bool ArchivoIni::carga() {
  pon_texto(QString());
  QFile f(ruta_);
  if (!f.open(QIODevice::ReadOnly)) return false;
  QByteArray datos = f.readAll();
  if (f.error() != QFileDevice::NoError || datos.contains('\0')) {
    rechazado_ = true;
    return false;
  }
  const bool bom = datos.startsWith("\xEF\xBB\xBF");
  if (bom) datos.remove(0, 3);
  QString texto;
  const bool latin1 = !decodifica_utf8(datos, &texto);
  if (latin1) texto = QString::fromLatin1(datos);
  pon_texto(texto);
  bom_ = bom;
  latin1_ = latin1;
  return true;
}

void ArchivoIni::pon_texto(const QString& texto) {
  lineas_.clear();
  bom_ = false;
  latin1_ = false;
  rechazado_ = false;
  fin_linea_ = QStringLiteral("\n");
  termina_en_fin_ = true;
  if (texto.isEmpty()) return;
  // CR LF only when every line end is CR LF; a file that mixes them is kept
  // as LF ends with the CRs as part of their lines, byte for byte.
  bool crlf = texto.contains(QLatin1Char('\n'));
  for (int i = texto.indexOf(QLatin1Char('\n')); crlf && i >= 0; i = texto.indexOf(QLatin1Char('\n'), i + 1))
    crlf = i > 0 && texto.at(i - 1) == QLatin1Char('\r');
  if (crlf) fin_linea_ = QStringLiteral("\r\n");
  lineas_ = texto.split(QLatin1Char('\n'));
  // The CR of a CR LF end is not part of the line. In a file of LF ends a
  // line's trailing CR is its own (blank to the lookups, which trim) and is
  // kept: taking it off too would eat one more CR at every read and write.
  if (fin_linea_.size() == 2)
    for (QString& l : lineas_)
      if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
  // "a\nb\n" splits into a, b and an empty last piece that is no line.
  if (lineas_.last().isEmpty()) {
    lineas_.removeLast();
  } else {
    termina_en_fin_ = false;
  }
}

QString ArchivoIni::texto() const {
  QString r;
  for (int i = 0; i < lineas_.size(); ++i) {
    r += lineas_[i];
    if (i + 1 < lineas_.size() || termina_en_fin_) r += fin_linea_;
  }
  return r;
}

bool ArchivoIni::guarda() {
  if (rechazado_) return false;
  QSaveFile f(ruta_);
  if (!f.open(QIODevice::WriteOnly)) return false;
  QByteArray datos;
  if (bom_) datos = "\xEF\xBB\xBF";
  // Text read as Latin-1 goes back as Latin-1, unless that would read back
  // as other text: a character Latin-1 cannot hold (in a value written
  // since), or bytes that now form valid UTF-8 (the edit removed the only
  // invalid ones). Such a document goes as UTF-8, the same text.
  const QString t = texto();
  bool como_latin1 = latin1_;
  QByteArray cuerpo;
  if (como_latin1) {
    cuerpo = t.toLatin1();
    como_latin1 = QString::fromLatin1(cuerpo) == t && !decodifica_utf8(cuerpo, nullptr);
  }
  if (!como_latin1) cuerpo = t.toUtf8();
  datos += cuerpo;
  if (f.write(datos) != datos.size()) {
    f.cancelWriting();
    return false;
  }
  return f.commit();
}

int ArchivoIni::linea_seccion(const QString& seccion) const {
  QString nombre;
  for (int i = 0; i < lineas_.size(); ++i)
    if (es_cabecera(lineas_[i], &nombre) && mismo_nombre(nombre, seccion)) return i;
  return -1;
}

int ArchivoIni::linea_clave(int cabecera, const QString& clave) const {
  QString k;
  for (int i = cabecera + 1; i < lineas_.size(); ++i) {
    if (es_cabecera(lineas_[i], nullptr)) break;
    if (es_clave(lineas_[i], nullptr, &k) && mismo_nombre(k, clave)) return i;
  }
  return -1;
}

int ArchivoIni::fin_claves(int cabecera) const {
  int fin = cabecera + 1;
  for (int i = cabecera + 1; i < lineas_.size(); ++i) {
    if (es_cabecera(lineas_[i], nullptr)) break;
    if (es_clave(lineas_[i], nullptr, nullptr)) fin = i + 1;
  }
  return fin;
}

bool ArchivoIni::tiene_seccion(const QString& seccion) const {
  return linea_seccion(seccion) >= 0;
}

bool ArchivoIni::tiene_clave(const QString& seccion, const QString& clave) const {
  const int s = linea_seccion(seccion);
  return s >= 0 && linea_clave(s, clave) >= 0;
}

QString ArchivoIni::lee(const QString& seccion, const QString& clave, const QString& defecto) const {
  const int s = linea_seccion(seccion);
  if (s < 0) return defecto;
  const int k = linea_clave(s, clave);
  if (k < 0) return defecto;
  int eq = 0;
  es_clave(lineas_[k], &eq, nullptr);
  return lineas_[k].mid(eq + 1).trimmed();
}

void ArchivoIni::escribe(const QString& seccion, const QString& clave, const QString& valor) {
  int s = linea_seccion(seccion);
  if (s < 0) {
    // A new section goes at the end, after a blank line that separates it.
    if (!lineas_.isEmpty() && !lineas_.last().trimmed().isEmpty()) lineas_.append(QString());
    lineas_.append(QLatin1Char('[') + seccion + QLatin1Char(']'));
    lineas_.append(clave + QLatin1Char('=') + valor);
    termina_en_fin_ = true;
    return;
  }
  const int k = linea_clave(s, clave);
  if (k >= 0) {
    // The key keeps its spelling and the blanks around '='.
    QString& l = lineas_[k];
    int eq = 0;
    es_clave(l, &eq, nullptr);
    int ini = eq + 1;
    while (ini < l.size() && (l.at(ini) == QLatin1Char(' ') || l.at(ini) == QLatin1Char('\t'))) ++ini;
    l = l.left(ini) + valor;
    return;
  }
  const int pos = fin_claves(s);
  lineas_.insert(pos, clave + QLatin1Char('=') + valor);
  if (pos == lineas_.size() - 1) termina_en_fin_ = true;
}
