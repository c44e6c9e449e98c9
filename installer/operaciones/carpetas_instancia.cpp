/*
 * Prepares an instance's files in two steps: crea asks for the destination and makes its folders,
 * and copia fills bin from the source folder and sees that a configuration is there. Both report
 * through estado_; crea signals failure with an empty text and copia with false. The bin given to
 * copia must end in '/', because the configuration's name is appended to it directly.
 */
#include "installer/operaciones/carpetas_instancia.h"

#include <QDir>
#include <QFileInfo>
#include <string>

#include "installer/logica/copia_instancia.h"
#include "platform/service/instancia_segura.h"

CarpetasInstancia::CarpetasInstancia(EstadoOperaciones& estado) : estado_(estado) {}

QString CarpetasInstancia::crea() {
  QString carpeta =
      estado_.dialogos().carpeta(QStringLiteral("Seleccionar Directorio de destino"), QStringLiteral("/"));
  if (carpeta.isEmpty()) {
    estado_.traza(QStringLiteral("ERROR: Selecccionando directorio."));
    estado_.traza(QStringLiteral("### Salida: Nuevo "));
    return QString();
  }
  while (carpeta.size() > 1 && carpeta.endsWith(QLatin1Char('/'))) carpeta.chop(1);
  estado_.traza(QStringLiteral("Directorio destino => ") + carpeta);
  std::string motivo;
  // Checked before anything is created, so a refused destination leaves nothing new on disk.
  if (!ZEV::InstanciaSegura::carpeta_aceptable(carpeta.toStdString(), motivo)) {
    estado_.error(QStringLiteral("ERROR: directorio destino no seguro => ") + carpeta + QStringLiteral(", ") +
                  QString::fromStdString(motivo));
    return QString();
  }
  if (QFileInfo(carpeta).isDir()) {
    estado_.traza(QStringLiteral("Directorio destino existente => ") + carpeta);
  } else {
    estado_.traza(QStringLiteral("Creando directorio destino => ") + carpeta);
    if (!ZEV::InstanciaSegura::crea_carpetas(carpeta.toStdString(), 0755, motivo)) {
      estado_.error(QStringLiteral("ERROR: creando directorio => ") + carpeta + QStringLiteral(", ") +
                    QString::fromStdString(motivo));
      return QString();
    }
    estado_.traza(QStringLiteral("Directorio destino, creado => ") + carpeta);
  }

  // The trailing slashes were cut above, so exactly one is added back, and "/" stays as it is
  // instead of becoming "//". A choice of /opt/kor1// becomes /opt/kor1 and then /opt/kor1/, which
  // makes the first folder /opt/kor1/bin.
  const QString raiz = carpeta == QLatin1String("/") ? carpeta : carpeta + QLatin1Char('/');
  estado_.traza(QStringLiteral("Directorio destino => ") + raiz);
  estado_.traza(QStringLiteral("Creando carpetas en ") + raiz + QStringLiteral("..."));
  for (const char* sub : {"bin", "log", "tmp"}) {
    const QString ruta = raiz + QLatin1String(sub);
    estado_.traza(QStringLiteral("Directorio => ") + ruta);
    // Existing folders are kept with their content, so choosing the root of an earlier instance
    // only adds what it lacks.
    if (QFileInfo(ruta).isDir()) continue;
    estado_.traza(QStringLiteral("Creando directorio => ") + ruta);
    if (ZEV::InstanciaSegura::crea_carpetas(ruta.toStdString(), 0755, motivo)) {
      estado_.traza(QStringLiteral("Directorio creado => ") + ruta);
    } else {
      estado_.error(QStringLiteral("ERROR: creando directorio => ") + ruta);
    }
  }
  estado_.traza(QStringLiteral("Carpetas creadas ..."));
  return raiz;
}

bool CarpetasInstancia::copia(const QString& origen, const QString& bin, const QString& raiz, long proceso) {
  const auto trazador = [this](const std::string& t) { estado_.traza(QString::fromStdString(t)); };
  std::string motivo;
  // Tested before the first write: on a refusal neither bin nor KOR.id has been touched.
  if (!ZEV::InstanciaSegura::confiable(bin.toStdString(), motivo)) {
    estado_.error(QStringLiteral("ERROR: directorio no seguro => ") + bin + QStringLiteral(", ") +
                  QString::fromStdString(motivo));
    return false;
  }
  estado_.traza(QStringLiteral("Copiando [") + origen + QStringLiteral("] a [") + bin + QStringLiteral("] ..."));
  CopiaInstancia::copia_archivos(origen.toStdString(), bin.toStdString(), trazador);
  CopiaInstancia::genera_identidad(raiz.toStdString(), trazador);
  estado_.traza(QStringLiteral("Copiados "));

  const QString cfg = bin + QLatin1String(CopiaInstancia::kConfiguracion);
  // The configuration is normally here by now, either kept from before or brought by the copy
  // above. Going past this line means that it did not arrive, and the model is tried once more by
  // itself, with its result deciding the return value.
  if (QFileInfo::exists(cfg)) return true;
  const QString modelo = QDir(origen).filePath(QLatin1String(CopiaInstancia::kConfiguracion));
  estado_.traza(QStringLiteral("Copia cfg modelo de ") + modelo + QStringLiteral(" a ") + cfg);
  if (CopiaInstancia::copia_archivo(modelo.toStdString(), cfg.toStdString())) return true;
  estado_.error(QStringLiteral("ERROR: copiando archivo de configuración básico"));
  // proceso serves only this message; it has no part in the copy.
  estado_.error(QStringLiteral("Proceso= ") + QString::number(proceso) + QStringLiteral(", archivo [") + modelo);
  return false;
}
