/*
 * Carries out the editor's work without touching a widget: it reports through the dialogs and the
 * trace function it is given. `arranca` must succeed first, as it loads the presets and the
 * configuration that `ambiente_de` and the window use. `acepta` then finds the service whose
 * program lies in the current folder, stops and renames it, saves the configuration and starts it
 * again. File names are relative, so the current folder decides both which configuration is edited
 * and which service is touched.
 */
#include "editor/logica/editor_cfg.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QThread>

#include "gui/comun/lanzador_servicio.h"
#include "gui/comun/tabla_csv.h"
#include "gui/comun/texto_version.h"

const char* const EditorCfg::kArchivoCfg = "ZEVKOR.cfg";
const char* const EditorCfg::kArchivoAmbientes = "Ambientes.cfg";

namespace {

// The folder part of a listed command line, up to and including the last
// slash or backslash.
QString carpeta_de(const QString& ruta) {
  // Takes the later of the two separators: "/opt/zev/bin/zevkor" gives "/opt/zev/bin/". With
  // neither, the result is empty and cannot match the current folder, which ends in a slash.
  const int i = std::max(ruta.lastIndexOf(QLatin1Char('/')), ruta.lastIndexOf(QLatin1Char('\\')));
  return i < 0 ? QString() : ruta.left(i + 1);
}

// Column of the listing titled `titulo`, or `defecto` when no title matches.
int columna(const TablaCsv& t, const char* titulo, int defecto) {
  // Row 0 holds the titles. Looking them up lets the columns change order; the fixed position
  // serves only when a title is missing.
  for (int c = 0; c < t.columnas(); ++c)
    if (t.celda(0, c) == QLatin1String(titulo)) return c;
  return defecto;
}

}  // namespace

// Dialogs and commands are held by reference and must outlive this object. The lambdas in
// `avisos_` capture `this`, so a copied or moved object would still report through the old one.
EditorCfg::EditorCfg(Opciones opciones, Dialogos& dialogos, ComandosServicio& comandos, Trazador trazador)
    : op_(std::move(opciones)), dialogos_(dialogos), comandos_(comandos), traza_(std::move(trazador)) {
  if (op_.ruta_programa.isEmpty()) op_.ruta_programa = QCoreApplication::applicationFilePath();
  if (!op_.privilegios) op_.privilegios = es_administrador;
  avisos_.traza = [this](const QString& t) { traza(t); };
  avisos_.muestra = [this](const QString& t) {
    // The start of the text picks the icon, so the word "ERROR" at the front of a preset message
    // is more than wording.
    muestra_y_traza(t, t.startsWith(QLatin1String("ERROR")) ? Dialogos::Icono::Error
                                                            : Dialogos::Icono::Advertencia);
  };
}

void EditorCfg::traza(const QString& texto) const {
  if (traza_) traza_(texto);
}

void EditorCfg::muestra(const QString& texto, Dialogos::Icono icono) const {
  dialogos_.mensaje(texto, icono, op_.titulo);
}

void EditorCfg::muestra_y_traza(const QString& texto, Dialogos::Icono icono) const {
  traza(texto);
  muestra(texto, icono);
}

// ---- start-up ------------------------------------------------------------------

bool EditorCfg::arranca() {
  // Each false return comes after the operator has seen a message, so the caller only has to end
  // the program. Folder and version are traced before the privilege check, so the log shows them
  // even when that check fails.
  traza(QStringLiteral("Inicia configurador en ") + QDir::currentPath() + QStringLiteral(" => ") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss")));
  const TextoVersion version = texto_version(op_.ruta_programa);
  version_texto_ = version.texto;
  valores_.version = version.version_producto;
  traza(version_texto_);

  if (!op_.privilegios()) {
    muestra_y_traza(QStringLiteral("ERROR debe tener privilegios de administrador"), Dialogos::Icono::Error);
    return false;
  }

  // Only the first argument counts, and it must match exactly. The flag later keeps `acepta` from
  // stopping, renaming or starting the service.
  instalador_ = !op_.argumentos.isEmpty() && op_.argumentos.first() == QLatin1String("instalador");
  traza(QStringLiteral("Instalador= ") + (instalador_ ? QStringLiteral("-1") : QStringLiteral("0")));

  // `cargar` has already shown its own message on `Fatal`, so none is added here.
  if (ambientes_.cargar(QLatin1String(kArchivoAmbientes), avisos_) == Ambientes::Resultado::Fatal) return false;

  const QString cfg = QLatin1String(kArchivoCfg);
  switch (ConfigZevkor::cargar(cfg, valores_)) {
    case ConfigZevkor::Resultado::Cargado:
      return true;
    case ConfigZevkor::Resultado::SinSeccion:
      muestra_y_traza(QStringLiteral("ERROR: ") + cfg +
                          QStringLiteral(" no existe la secciòn ZEVKOR, el programa terminará"),
                      Dialogos::Icono::Error);
      return false;
    case ConfigZevkor::Resultado::Ilegible:
      break;
  }
  muestra_y_traza(QStringLiteral("ERROR: cargando ") + cfg + QStringLiteral(", el programa termina"),
                  Dialogos::Icono::Error);
  return false;
}

// Runs through the whole list without stopping, so of two presets with equal values the last is
// returned; -1 means the values belong to no preset.
int EditorCfg::ambiente_de(const ValoresEditor& v) const {
  int elegido = -1;
  for (int i = 0; i < ambientes_.cuenta(); ++i) {
    const TAmbRec& a = ambientes_[i];
    traza(QStringLiteral("Comparando: ") + v.ip1 + QLatin1Char('=') + a.ip1 + QStringLiteral(", ") + v.ip2 +
          QLatin1Char('=') + a.ip2 + QStringLiteral(", ") + v.puerto1 + QLatin1Char('=') +
          QString::number(a.puerto1) + QStringLiteral(", ") + v.puerto2 + QLatin1Char('=') +
          QString::number(a.puerto2) + QStringLiteral(", ") + v.puerto3 + QLatin1Char('=') +
          QString::number(a.puerto3));
    if (v.ip1 == a.ip1 && v.ip2 == a.ip2 && v.puerto1.toInt() == a.puerto1 && v.puerto2.toInt() == a.puerto2 &&
        v.puerto3.toInt() == a.puerto3)
      elegido = i;
  }
  return elegido;
}

// ---- Aceptar ----------------------------------------------------------------------

void EditorCfg::ingrese_descripcion(QString& alias) {
  // The dialog edits a copy, so cancelling leaves the listed alias in place. The trace keeps the
  // text as typed; `alias` gets the version passed through `limpia_alias`.
  QString texto = alias;
  if (dialogos_.entrada(QStringLiteral("Descripción"), QStringLiteral("Ingrese una descripción del servicio"),
                        texto)) {
    traza(QStringLiteral("Nueva descripción => ") + texto);
    alias = LanzadorServicio::limpia_alias(texto);
  }
}

// Called after the configuration has been saved, so cancelling, a blank name or a refusal loses
// only the preset and not the operator's changes.
void EditorCfg::agrega_ambiente(const ValoresEditor& v) {
  QString nombre;
  if (!dialogos_.entrada(QStringLiteral("Nuevo ambiente"), QStringLiteral("Ingrese nombre del nuevo ambiente"),
                         nombre))
    return;
  nombre = nombre.trimmed();
  if (nombre.isEmpty()) return;
  // The name becomes a LISTA entry and a section name: a comma or a bracket
  // would turn it into other presets (without addresses, which stops the
  // next start-up) or break the file.
  if (nombre.contains(QLatin1Char(',')) || nombre.contains(QLatin1Char('[')) ||
      nombre.contains(QLatin1Char(']'))) {
    muestra_y_traza(nombre + QStringLiteral(" no es un nombre de ambiente válido (sin \",\", \"[\" ni \"]\")"),
                    Dialogos::Icono::Error);
    return;
  }
  if (ambientes_.cargada() && ambientes_.busca(nombre) >= 0) {
    muestra_y_traza(QStringLiteral("Ambiente existente"), Dialogos::Icono::Advertencia);
    return;
  }
  if (!Ambientes::crea_o_extiende(QLatin1String(kArchivoAmbientes), nombre, v.ip1 + QLatin1Char(',') + v.ip2,
                                  v.puerto1 + QLatin1Char(',') + v.puerto2 + QLatin1Char(',') + v.puerto3,
                                  avisos_))
    muestra_y_traza(QStringLiteral("ERROR guardando ") + QLatin1String(kArchivoAmbientes), Dialogos::Icono::Error);
}

// Blocks the calling thread until the last command ends. Only a failed listing stops it early,
// with `fin` set and nothing saved; after any later failure it still reaches the save step,
// because the operator's values do not depend on the service.
EditorCfg::Resultado EditorCfg::acepta(const ValoresEditor& v, bool directo, bool modificado, bool otro) {
  Resultado r;
  r.modificado = modificado;
  traza(QStringLiteral("Aguarde . . ."));

  // Step 2: the listing of the installed services.
  if (!comandos_.lista(op_.espera_listado_ms)) {
    comandos_.borra_listado(false);
    muestra_y_traza(QStringLiteral("ERROR buscando instalaciones previas.\r\nPor favor, avise a sistemas"),
                    Dialogos::Icono::Error);
    r.fin = true;
    return r;
  }
  TablaCsv tabla;
  // A listing that cannot be loaded is only traced; the configuration step further down still
  // runs.
  if (tabla.carga(comandos_.ruta_listado())) {
    traza(QStringLiteral("CargarGrilla, comando OK (") + QString::number(tabla.filas()) + QStringLiteral(", ") +
          QString::number(tabla.columnas()) + QLatin1Char(')'));
  } else {
    traza(QStringLiteral("CargarGrilla, comando OK?. No se generó el archivo de salida"));
  }
  r.listado = tabla.datos();

  // Step 3: this instance's row, by the folder of its program.
  traza(QStringLiteral("Finally ..."));
  traza(QStringLiteral("Liberando ..."));
  // The rows are already in `tabla`, so the file can go before the search begins.
  comandos_.borra_listado(false);
  int fila = -1;
  if (tabla.columnas() >= 2) {
    const int c_path = columna(tabla, "Path", 2);
    // currentPath() gives no final slash for an ordinary folder, while `carpeta_de` keeps it;
    // "/opt/zev/bin" needs one added to equal the folder of "/opt/zev/bin/zevkor".
    const QString aqui = QDir::currentPath() + QLatin1Char('/');
    // Starts at 1 to skip the titles; the first matching row is taken.
    for (int f = 1; f < tabla.filas(); ++f) {
      const QString carpeta = carpeta_de(tabla.celda(f, c_path));
      traza(carpeta + QStringLiteral("<=>") + aqui);
      if (carpeta == aqui) {
        fila = f;
        break;
      }
    }
  }

  QString nombre;
  // Becomes true only once the service is known to be stopped and the renaming has been tried, so
  // a service whose stop failed, or one left to the installer, is not started here.
  bool arrancar = false;  // step 9 runs
  if (fila >= 0) {
    nombre = tabla.celda(fila, columna(tabla, "Nombre", 0));
    QString alias = tabla.celda(fila, columna(tabla, "Alias", 1));
    const bool detenido = tabla.celda(fila, columna(tabla, "Proceso", 4)).trimmed() == QLatin1String("0");

    // Step 4: restart policy.
    traza(QStringLiteral("Modificando propiedades del restart"));
    // If this fails the service is left as it is, neither stopped nor renamed, and control goes on
    // to the save.
    if (!comandos_.politica_reinicio(nombre)) {
      muestra_y_traza(QStringLiteral("ERROR actualizando SCM =>") + nombre, Dialogos::Icono::Error);
    } else if (!instalador_) {  // step 5: the installer stops and starts the service itself
      // Step 6: stop (a service the listing shows stopped needs none; the
      // tool would refuse it as not started).
      traza(QStringLiteral("Deteniendo stop ") + nombre);
      if (!detenido && !comandos_.detener(nombre)) {
        muestra_y_traza(QStringLiteral("ERROR deteniendo el servicio (stop) => ") + nombre, Dialogos::Icono::Error);
      } else {
        // Step 7: pause, description, display name and description.
        if (op_.espera_detencion_ms > 0) QThread::msleep(static_cast<unsigned long>(op_.espera_detencion_ms));
        // Changes `alias` in place, and the same text then serves as display name and as
        // description.
        ingrese_descripcion(alias);
        traza(QStringLiteral("Actualizando alias [") + alias + QLatin1Char(']'));
        // A failed rename is only a warning: the service is already stopped and must still reach
        // the start step. Trace and box are separate calls because their wording differs.
        if (!comandos_.nombre_visible(nombre, alias)) {
          traza(QStringLiteral("ERROR actualizando el DisplayName =>") + alias);
          muestra(QStringLiteral("Atención: no pudo actualizarse el DisplayName =>") + alias,
                  Dialogos::Icono::Advertencia);
        }
        if (!comandos_.descripcion(nombre, alias)) {
          traza(QStringLiteral("ERROR actualizando la descripción =>") + alias);
          muestra(QStringLiteral("Atención: no pudo actualizarse la descripción =>") + alias,
                  Dialogos::Icono::Advertencia);
        }
        arrancar = true;
      }
    }
  }

  // Step 8: the configuration (saved even when no service step ran).
  if (modificado) {
    QString error;
    if (ConfigZevkor::guardar(QLatin1String(kArchivoCfg), v, directo, QDateTime::currentDateTime(), nullptr,
                              &error)) {
      // The stored values follow the file, so they change only after a successful save. On failure
      // `r.modificado` stays true, which tells the caller that the changes are still pending.
      valores_ = v;
      r.guardado = true;
      if (otro) agrega_ambiente(v);
      r.modificado = false;
    } else {
      muestra_y_traza(QStringLiteral("ERROR guardando ") + QLatin1String(kArchivoCfg) + QStringLiteral(": ") + error,
                      Dialogos::Icono::Error);
    }
  } else {
    // Pressing the button without changes still goes through the service steps above, so a service
    // stopped there is started again below.
    muestra_y_traza(QStringLiteral("No hubo cambios"), Dialogos::Icono::Informacion);
  }

  // Step 9: start, only after the configuration has been written.
  if (arrancar) {
    // The order matters because a service that reads its configuration at start would otherwise
    // come up with the old values. It is also started after a failed save, with the file as it
    // stands, so that it does not stay down.
    traza(QStringLiteral("Iniciando start ") + nombre);
    if (!comandos_.iniciar(nombre))
      muestra_y_traza(QStringLiteral("ERROR iniciando el servicio => ") + nombre, Dialogos::Icono::Error);
  }
  return r;
}
