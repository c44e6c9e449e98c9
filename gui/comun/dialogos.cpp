/*
 * Answers dialogs from a queue of text lines and records what was asked. Each asking method calls
 * toma() with the kinds of line it accepts, passes the outcome to anota(), and then turns the line
 * into its result. Operator actions wait in the same queue, so script order is strict: a line of
 * another kind stays at the head, holding back those behind it, until something asks for its kind.
 */
#include "gui/comun/dialogos.h"

#include <QCoreApplication>
#include <QFile>

// ---- scripted answers ------------------------------------------------------

namespace {

QString escapa(QString s) {
  s.replace(QLatin1Char('\r'), QLatin1String("\\r"));
  s.replace(QLatin1Char('\n'), QLatin1String("\\n"));
  return s;
}

}  // namespace

QString nombre_icono(Dialogos::Icono icono) {
  switch (icono) {
    case Dialogos::Icono::Informacion: return QStringLiteral("informacion");
    case Dialogos::Icono::Advertencia: return QStringLiteral("advertencia");
    case Dialogos::Icono::Error: return QStringLiteral("error");
    case Dialogos::Icono::Pregunta: return QStringLiteral("pregunta");
    case Dialogos::Icono::Ninguno: break;
  }
  return QStringLiteral("ninguno");
}

DialogosGuion::DialogosGuion(QStringList respuestas, QString archivo_registro)
    : respuestas_(std::move(respuestas)), archivo_registro_(std::move(archivo_registro)) {}

std::unique_ptr<DialogosGuion> DialogosGuion::de_archivo(const QString& archivo) {
  QStringList respuestas;
  QFile f(archivo);
  // Text mode turns CR LF into LF, so a "si" line still compares equal. A file that cannot be
  // opened gives an empty script, and the record is still kept.
  if (f.open(QIODevice::ReadOnly | QIODevice::Text)) {
    const QStringList lineas = QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'));
    for (const QString& l : lineas)
      if (!l.isEmpty()) respuestas.append(l);
  }
  return std::make_unique<DialogosGuion>(respuestas, archivo + QStringLiteral(".log"));
}

// Looks at the head of the queue only and removes it only on a match; otherwise both the queue and
// `respuesta` stay as they were.
bool DialogosGuion::toma(const QStringList& prefijos, QString& respuesta) {
  if (respuestas_.isEmpty()) return false;
  for (const QString& p : prefijos) {
    if (respuestas_.first().startsWith(p)) {
      respuesta = respuestas_.takeFirst();
      return true;
    }
  }
  return false;
}

// The file is opened and closed for each line, so the record on disk is up to date after every
// dialog. If it cannot be opened, registro_ still has the line.
void DialogosGuion::anota(const QString& linea) {
  registro_.append(linea);
  if (archivo_registro_.isEmpty()) return;
  QFile f(archivo_registro_);
  if (f.open(QIODevice::WriteOnly | QIODevice::Append))
    f.write((linea + QLatin1Char('\n')).toUtf8());
}

void DialogosGuion::mensaje(const QString& texto, Icono icono, const QString& titulo) {
  mensajes_.append(texto);
  anota(QStringLiteral("mensaje|") + nombre_icono(icono) + QLatin1Char('|') + escapa(titulo) +
        QLatin1Char('|') + escapa(texto));
}

bool DialogosGuion::pregunta(const QString& titulo, const QString& texto) {
  QString r;
  const bool hay = toma({QStringLiteral("si"), QStringLiteral("no")}, r);
  anota(QStringLiteral("pregunta|") + escapa(titulo) + QLatin1Char('|') + escapa(texto) +
        QLatin1Char('|') + (hay ? r : QStringLiteral("sin respuesta")));
  return hay && r == QLatin1String("si");
}

bool DialogosGuion::entrada(const QString& titulo, const QString& indicacion, QString& valor) {
  QString r;
  const bool hay = toma({QStringLiteral("texto:"), QStringLiteral("cancelar")}, r);
  anota(QStringLiteral("entrada|") + escapa(titulo) + QLatin1Char('|') + escapa(indicacion) +
        QLatin1Char('|') + (hay ? escapa(r) : QStringLiteral("sin respuesta")));
  if (!hay || !r.startsWith(QLatin1String("texto:"))) return false;
  // Skips the 6 characters of "texto:", so "texto:abc" gives "abc" and a bare "texto:" gives an
  // accepted empty value, unlike a cancel, which leaves `valor` alone.
  valor = r.mid(6);
  return true;
}

QString DialogosGuion::carpeta(const QString& titulo, const QString& inicio) {
  QString r;
  const bool hay = toma({QStringLiteral("carpeta:"), QStringLiteral("cancelar")}, r);
  anota(QStringLiteral("carpeta|") + escapa(titulo) + QLatin1Char('|') + escapa(inicio) +
        QLatin1Char('|') + (hay ? escapa(r) : QStringLiteral("sin respuesta")));
  if (!hay || !r.startsWith(QLatin1String("carpeta:"))) return QString();
  return r.mid(8);
}

// With an answer such as "si" at the head this returns empty, which ends the loop in
// ejecuta_acciones() and keeps the answer for its dialog.
QString DialogosGuion::siguiente_accion() {
  QString r;
  if (!toma({QStringLiteral("pulsa:"), QStringLiteral("accion:"), QStringLiteral("fila:"), QStringLiteral("doble:"),
             QStringLiteral("teclea:"), QStringLiteral("clic:"), QStringLiteral("cierra")},
            r))
    return QString();
  return r;
}

void DialogosGuion::accion(const QString& linea, bool encontrada) {
  QString r = linea;
  const int dos_puntos = r.indexOf(QLatin1Char(':'));
  // Only the first colon is replaced: "teclea:A=1:2" is recorded as "teclea|A=1:2".
  if (dos_puntos >= 0) r[dos_puntos] = QLatin1Char('|');
  anota(escapa(r) + (encontrada ? QString() : QStringLiteral("|no encontrado")));
}
