#include "installer/operaciones/operaciones_instalador.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTimer>

#include "gui/comun/lanzador_servicio.h"
#include "gui/comun/listado_servicios.h"
#include "gui/comun/programas.h"
#include "gui/comun/tabla_csv.h"
#include "gui/comun/texto_version.h"
#include "installer/logica/copia_instancia.h"
#include "installer/logica/numeracion_servicios.h"
#include "installer/logica/raiz_instancia.h"
#include "installer/logica/version_punteada.h"
#include "platform/service/instancia_segura.h"

namespace {

constexpr int kEsperaRegistroMs = 60000;

std::vector<std::string> texto_std(const QStringList& l) {
  std::vector<std::string> r;
  for (const QString& s : l) r.push_back(s.toStdString());
  return r;
}

}  // namespace

OperacionesInstalador::OperacionesInstalador(Opciones opciones, Dialogos& dialogos, VistaInstalador& vista,
                                             Trazador trazador)
    : op_(std::move(opciones)), dialogos_(dialogos), vista_(vista), traza_(std::move(trazador)) {
  if (op_.ruta_programa.isEmpty()) op_.ruta_programa = QCoreApplication::applicationFilePath();
  if (!op_.privilegios) op_.privilegios = es_administrador;
  carpeta_programa_ = QFileInfo(op_.ruta_programa).absolutePath();
  zevsc_ = ubica_zevsc(carpeta_programa_);
  lanzador_ = std::make_unique<LanzadorServicio>(zevsc_);
}

OperacionesInstalador::~OperacionesInstalador() = default;

// ---- trace, messages, lock -------------------------------------------------

void OperacionesInstalador::traza(const QString& texto) {
  if (traza_) traza_(texto);
}

void OperacionesInstalador::error(const QString& texto) {
  dialogos_.mensaje(texto, Dialogos::Icono::Error);
  traza(texto);
}

bool OperacionesInstalador::confirma(const QString& texto) {
  return dialogos_.pregunta(QStringLiteral("Confirmación"), texto);
}

void OperacionesInstalador::bloquea(const QString& nombre) {
  ocupado_ = true;
  seleccionado_ = nombre;
  fila_original_ = nombre.isEmpty() ? -1 : lista_.fila_de(nombre);
  vista_.bloqueo(true);
  traza(QStringLiteral("Bloqueado."));
}

void OperacionesInstalador::desbloquea() {
  ocupado_ = false;
  vista_.bloqueo(false);
  traza(QStringLiteral("Desbloqueado."));
}

void OperacionesInstalador::termina(int codigo) {
  terminado_ = true;
  if (al_terminar) al_terminar(codigo);
}

void OperacionesInstalador::espera(int ms) {
  // The window keeps handling its events (and refuses to close) meanwhile.
  QEventLoop bucle;
  QTimer::singleShot(ms, &bucle, &QEventLoop::quit);
  bucle.exec();
}

QString OperacionesInstalador::dato(int columna) const {
  const int f = fila_seleccionada();
  return f < 0 ? QString() : lista_.celda(f, columna);
}

// ---- start-up and the listing ----------------------------------------------------

bool OperacionesInstalador::arranca() {
  ocupado_ = false;
  nuevo_ = false;
  const TextoVersion v = texto_version(op_.ruta_programa);
  texto_version_ = v.texto;
  version_ = v.version_producto;
  traza(QStringLiteral("Inicia instalador => ") +
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd hh:mm:ss")));
  traza(texto_version_);
  traza(QStringLiteral("Controlando privilegios necesarios."));
  if (!op_.privilegios()) {
    error(QStringLiteral("ERROR debe tener privilegios de administrador"));
    terminado_ = true;
    return false;
  }
  traza(QStringLiteral("Privilegios aceptables."));
  origen_ = op_.origen.isEmpty() ? QDir::currentPath() : op_.origen;
  traza(QStringLiteral("Carpeta origen => ") + origen_);
  return true;
}

bool OperacionesInstalador::listar() {
  vista_.encima(false);
  vista_.listando(true);
  lista_.limpia();
  traza(QStringLiteral("Cargando grilla, parametro (") + op_.ruta_programa + QStringLiteral(")."));

  ListadoServicios listado(carpeta_programa_, zevsc_, [this](const QString& t) { traza(t); });
  bool ok = true;
  if (!listado.ejecuta()) {
    error(QStringLiteral("ERROR buscando instalaciones previas.\r\nPor favor, avise a sistemas"));
    ok = false;
  } else if (QFileInfo::exists(listado.ruta_csv())) {
    TablaCsv tabla;
    tabla.carga(listado.ruta_csv());
    lista_.carga(tabla);
    traza(QStringLiteral("CargarGrilla, comando OK (%1, %2)").arg(lista_.filas()).arg(lista_.columnas()));
  } else {
    error(QStringLiteral("CargarGrilla, comando OK?.\r\nPor favor, avise a sistemas"));
    ok = false;
  }
  if (!ok) vista_.listando(false);

  traza(QStringLiteral("Finally ..."));
  lista_.completa();
  vista_.instancias_cambiadas();
  vista_.repinta();
  traza(QStringLiteral("Liberando ..."));
  if (clicks_titulo_ <= 4) {
    listado.borra_script();
    listado.borra_csv();
  }
  if (!ok) {
    termina(1);
    return false;
  }

  vista_.listando(false);
  traza(QStringLiteral("Encontrados  => ") + QString::number(lista_.instancias()));
  // Inside an operation (a wait listing again) an empty listing only ends the wait.
  if (lista_.instancias() == 0 && !ocupado_) {
    nuevo();
    if (lista_.instancias() == 0 && !terminado_) {
      termina(0);
      return false;
    }
  }
  vista_.encima(true);
  return !terminado_;
}

// ---- New instance ------------------------------------------------------------------

void OperacionesInstalador::nuevo() {
  if (ocupado_) return;
  bloquea(QString());
  if (!confirma(QStringLiteral("Se dará de alta un nuevo servicio, ¿desea continuar?."))) {
    desbloquea();
    return;
  }
  vista_.encima(false);
  nuevo_ = true;
  auto sale = [this] {
    desbloquea();
    nuevo_ = false;
  };
  traza(QStringLiteral("### INICIO: Nuevo "));
  traza(QStringLiteral("Directorio corriente => ") + origen_);

  QString carpeta = dialogos_.carpeta(QStringLiteral("Seleccionar Directorio de destino"), QStringLiteral("/"));
  if (carpeta.isEmpty()) {
    traza(QStringLiteral("ERROR: Selecccionando directorio."));
    traza(QStringLiteral("### Salida: Nuevo "));
    sale();
    return;
  }
  while (carpeta.size() > 1 && carpeta.endsWith(QLatin1Char('/'))) carpeta.chop(1);
  traza(QStringLiteral("Directorio destino => ") + carpeta);
  // Root will run the program it copies there: a folder that somebody else
  // can change (or could have prepared) is refused before anything is made.
  std::string motivo;
  if (!ZEV::InstanciaSegura::carpeta_aceptable(carpeta.toStdString(), motivo)) {
    error(QStringLiteral("ERROR: directorio destino no seguro => ") + carpeta + QStringLiteral(", ") +
          QString::fromStdString(motivo));
    sale();
    return;
  }
  if (QFileInfo(carpeta).isDir()) {
    traza(QStringLiteral("Directorio destino existente => ") + carpeta);
  } else {
    traza(QStringLiteral("Creando directorio destino => ") + carpeta);
    if (!ZEV::InstanciaSegura::crea_carpetas(carpeta.toStdString(), 0755, motivo)) {
      error(QStringLiteral("ERROR: creando directorio => ") + carpeta + QStringLiteral(", ") +
            QString::fromStdString(motivo));
      sale();
      return;
    }
    traza(QStringLiteral("Directorio destino, creado => ") + carpeta);
  }

  const QString raiz = carpeta == QLatin1String("/") ? carpeta : carpeta + QLatin1Char('/');
  traza(QStringLiteral("Directorio destino => ") + raiz);
  traza(QStringLiteral("Creando carpetas en ") + raiz + QStringLiteral("..."));
  for (const char* sub : {"bin", "log", "tmp"}) {
    const QString ruta = raiz + QLatin1String(sub);
    traza(QStringLiteral("Directorio => ") + ruta);
    if (QFileInfo(ruta).isDir()) continue;
    traza(QStringLiteral("Creando directorio => ") + ruta);
    if (ZEV::InstanciaSegura::crea_carpetas(ruta.toStdString(), 0755, motivo)) {
      traza(QStringLiteral("Directorio creado => ") + ruta);
    } else {
      error(QStringLiteral("ERROR: creando directorio => ") + ruta);
    }
  }
  traza(QStringLiteral("Carpetas creadas ..."));

  const int nn = NumeracionServicios::siguiente(texto_std(lista_.nombres()));
  const QString nombre = QString::fromStdString(NumeracionServicios::nombre_servicio(nn));
  const QString alias = QString::fromStdString(NumeracionServicios::nombre_visible(nn));
  traza(QStringLiteral("RowCount= %1, Row= %2").arg(lista_.filas()).arg(fila_original_));
  const int fila = lista_.agrega({nombre, alias, raiz + QStringLiteral("bin/Tramex"), QString(), QString()});
  traza(QStringLiteral("Row= %1, RowCount=%2, Alias=%3").arg(fila).arg(lista_.filas()).arg(alias));
  traza(QStringLiteral("Cantidad de KORs = ") + QString::number(lista_.instancias()));

  vista_.instancias_cambiadas();
  vista_.selecciona(nombre);
  seleccionado_ = nombre;
  traza(QStringLiteral("A SG1DblClick => ") + alias);
  actualiza_seleccionada();
  if (terminado_) return;
  seleccionado_ = nombre;
  renombra();
  if (terminado_) return;
  sale();
  traza(QStringLiteral("### FIN: Nuevo "));
}

// ---- Installation core ---------------------------------------------------------------

int OperacionesInstalador::instala_seleccionada() {
  const QString linea = dato(ListaInstancias::kPath);
  const QString nombre = seleccionado_;
  const long proceso = lista_.proceso(fila_seleccionada());
  const QString bin = QString::fromStdString(RaizInstancia::carpeta_bin(linea.toStdString()));
  const QString raiz = QString::fromStdString(RaizInstancia::raiz(linea.toStdString()));
  const auto trazador = [this](const std::string& t) { traza(QString::fromStdString(t)); };

  // Nothing is copied into a bin folder that somebody else can change.
  std::string motivo;
  if (!ZEV::InstanciaSegura::confiable(bin.toStdString(), motivo)) {
    error(QStringLiteral("ERROR: directorio no seguro => ") + bin + QStringLiteral(", ") +
          QString::fromStdString(motivo));
    desbloquea();
    return 1;
  }
  traza(QStringLiteral("Copiando [") + origen_ + QStringLiteral("] a [") + bin + QStringLiteral("] ..."));
  CopiaInstancia::copia_archivos(origen_.toStdString(), bin.toStdString(), trazador);
  CopiaInstancia::genera_identidad(raiz.toStdString(), trazador);
  traza(QStringLiteral("Copiados "));

  const QString cfg = bin + QLatin1String(CopiaInstancia::kConfiguracion);
  if (!QFileInfo::exists(cfg)) {
    const QString modelo = QDir(origen_).filePath(QLatin1String(CopiaInstancia::kConfiguracion));
    traza(QStringLiteral("Copia cfg modelo de ") + modelo + QStringLiteral(" a ") + cfg);
    if (!CopiaInstancia::copia_archivo(modelo.toStdString(), cfg.toStdString())) {
      error(QStringLiteral("ERROR: copiando archivo de configuración básico"));
      error(QStringLiteral("Proceso= ") + QString::number(proceso) + QStringLiteral(", archivo [") + modelo);
      desbloquea();
      return 1;
    }
  }

  if (nuevo_ || proceso == 0) {
    const QString programa = QString::fromStdString(RaizInstancia::programa(linea.toStdString()));
    const QString salida = raiz + QStringLiteral("/log/Tramex.out");
    const QStringList argumentos = {nombre, QStringLiteral("-i2"), QStringLiteral(">"), salida,
                                    QStringLiteral("2>&1")};
    traza(QStringLiteral("Registrando servicio => ") + programa + QStringLiteral("[") + argumentos.join(QLatin1Char(' ')) +
          QStringLiteral("]"));
    const int rc = registra_servicio(programa, argumentos, salida);
    // Registering an instance that is already registered fails harmlessly on
    // an update; a new instance needs its service.
    if (rc < 0 || (nuevo_ && rc != 0)) {
      error(QStringLiteral("ERROR: 0, registrando el servicio"));
      desbloquea();
      return 1;
    }
  }

  const int rc = configura(bin);
  if (terminado_) return 1;
  if (rc != 0) {
    error(QStringLiteral("ERROR =>") + QString::number(rc) + QStringLiteral(", actualizando la configuración"));
    desbloquea();
    return 1;
  }
  politica_reinicio();
  if (confirma(QStringLiteral("Se activará el servicio, ¿desea continuar?."))) {
    iniciar_servicio(false);
    if (!listar()) return 1;
  }
  desbloquea();
  traza(QStringLiteral("Hecho!!!"));
  return 0;
}

int OperacionesInstalador::registra_servicio(const QString& programa, const QStringList& argumentos,
                                      const QString& salida) {
  // Plain arguments, no shell: the agent takes the redirection text as
  // arguments it does not use; its output is added to that file all the
  // same. The file is in log/, which the service account may change: it is
  // written again under a new name and renamed, never opened in place.
  QProcess p;
  p.setProcessChannelMode(QProcess::MergedChannels);
  p.start(programa, argumentos);
  if (!p.waitForStarted(kEsperaRegistroMs)) return -1;
  const bool termino = p.waitForFinished(kEsperaRegistroMs);
  if (!termino) {
    p.kill();
    p.waitForFinished(5000);
  }
  std::string texto;
  ZEV::InstanciaSegura::lee(salida.toStdString(), texto);
  const QByteArray nuevo = p.readAll();
  texto.append(nuevo.constData(), static_cast<size_t>(nuevo.size()));
  if (!ZEV::InstanciaSegura::reemplaza(salida.toStdString(), 0640, texto))
    traza(QStringLiteral("ERROR: escribiendo ") + salida);
  if (!termino || p.exitStatus() != QProcess::NormalExit) return -1;
  return p.exitCode();
}

int OperacionesInstalador::configura(const QString& bin) {
  const QString local = QDir(origen_).filePath(QStringLiteral("Ajustel"));
  const QString editor = QFileInfo::exists(local) ? local : bin + QStringLiteral("Ajustel");
  vista_.encima(false);
  vista_.oculta(true);
  const int rc = ejecuta_configurador(editor, bin);
  if (terminado_) return rc;
  vista_.encima(true);
  vista_.oculta(false);
  vista_.repinta();
  return rc;
}

int OperacionesInstalador::ejecuta_configurador(const QString& editor, const QString& bin) {
  traza(QStringLiteral("Ejecutando el configurador => ") + editor + QStringLiteral(", ") + bin);
  const QString programa = bin + QStringLiteral("Tramex");
  traza(QStringLiteral("GetVerExe(") + programa + QStringLiteral(")"));
  const QString instalada = texto_version(programa).version_producto;
  if (VersionPunteada::instalada_mas_nueva(instalada.toStdString(), version_.toStdString())) {
    error(QStringLiteral("ERROR de versiones. \r\nActual  :") + instalada + QStringLiteral("\r\n") +
          QStringLiteral("Nueva  :") + version_);
    return -1;
  }

  QProcess p;
  p.setWorkingDirectory(bin);
  p.setProcessChannelMode(QProcess::MergedChannels);
  // The editor answers its own dialogs from ZEV_DIALOGOS_GUION_AJUSTEL when
  // that is set; the installer's scripted answers are not its own.
  QProcessEnvironment entorno = QProcessEnvironment::systemEnvironment();
  entorno.remove(QStringLiteral("ZEV_DIALOGOS_GUION"));
  if (entorno.contains(QStringLiteral("ZEV_DIALOGOS_GUION_AJUSTEL")))
    entorno.insert(QStringLiteral("ZEV_DIALOGOS_GUION"), entorno.value(QStringLiteral("ZEV_DIALOGOS_GUION_AJUSTEL")));
  p.setProcessEnvironment(entorno);
  QEventLoop bucle;
  QObject::connect(&p, &QProcess::finished, &bucle, &QEventLoop::quit);
  QObject::connect(&p, &QProcess::errorOccurred, &bucle, [&bucle](QProcess::ProcessError e) {
    if (e == QProcess::FailedToStart) bucle.quit();
  });
  p.start(editor, {QStringLiteral("instalador")});
  // The operator works in the editor for as long as needed.
  if (p.state() != QProcess::NotRunning) bucle.exec();
  const bool corrio = p.error() != QProcess::FailedToStart && p.exitStatus() == QProcess::NormalExit &&
                      p.state() == QProcess::NotRunning;
  const int resultado = corrio ? 0 : -1;
  const int rc = corrio ? p.exitCode() : -1;
  const QString ley = QString::fromLocal8Bit(p.readAll());
  traza(QStringLiteral("  Result=") + QString::number(resultado) + QStringLiteral(", rc=") + QString::number(rc) +
        QStringLiteral(", ley=") + ley);
  if (!listar()) return -1;
  // A failing editor is a failure whether it printed anything or not.
  return corrio ? rc : resultado;
}

// ---- stop, start, restart policy ----------------------------------------------

bool OperacionesInstalador::detener_servicio() {
  traza(QStringLiteral("Detener el servicio."));
  const QString nombre = seleccionado_;
  int f = fila_seleccionada();
  if (f < 0 || lista_.proceso(f) <= 0) return true;  // taken as stopped
  traza(QStringLiteral("Deteniendo el servicio."));
  const QString fallo = QStringLiteral("ERROR: 0, deteniendo el servicio, ") + nombre;
  bool ok = lanzador_->detener(nombre);
  if (!ok) {
    error(fallo);
  } else {
    QElapsedTimer reloj;
    reloj.start();
    while (f >= 0 && lista_.proceso(f) != 0) {
      if (reloj.elapsed() >= op_.limite_espera_ms || terminado_) {
        error(fallo);
        ok = false;
        break;
      }
      traza(QStringLiteral("Esperando que el servicio se detenga."));
      espera(op_.pausa_servicio_ms);
      if (!listar()) return false;
      f = fila_seleccionada();  // a service no longer listed is not running
    }
  }
  traza(QStringLiteral("Servicio detenido."));
  return ok;
}

bool OperacionesInstalador::iniciar_servicio(bool esperar_carga) {
  const QString nombre = seleccionado_;
  const QString fallo = QStringLiteral("ERROR: 0, iniciando el servicio => ") + nombre;
  int f = fila_seleccionada();
  if (f >= 0 && lista_.proceso(f) == 0) {
    traza(QStringLiteral("Activando el servicio (start)."));
    if (!lanzador_->iniciar(nombre)) {
      error(fallo);
      return false;
    }
  }
  espera(op_.pausa_servicio_ms);
  if (!esperar_carga) return true;
  QElapsedTimer reloj;
  reloj.start();
  while (f < 0 || lista_.proceso(f) == 0) {
    if (reloj.elapsed() >= op_.limite_espera_ms || terminado_) {
      error(fallo);
      return false;
    }
    traza(QStringLiteral("Esperando que el servicio se cargue."));
    espera(op_.pausa_servicio_ms);
    if (!listar()) return false;
    f = fila_seleccionada();
  }
  return true;
}

void OperacionesInstalador::politica_reinicio() {
  traza(QStringLiteral("Configurando restart del servicio."));
  if (!lanzador_->politica_reinicio(seleccionado_)) error(QStringLiteral("ERROR: 0, configurando restart"));
  traza(QStringLiteral("Restart del servicio, configurado."));
}

// ---- Detener, Activar ----------------------------------------------------------

void OperacionesInstalador::detener(const QString& nombre) {
  if (ocupado_) return;
  bloquea(nombre);
  if (fila_seleccionada() >= 0 && confirma(QStringLiteral("Se detendrá el servicio, ¿desea continuar?."))) {
    traza(QStringLiteral("### INICIO: Detener "));
    detener_servicio();
  }
  desbloquea();
  traza(QStringLiteral("### FIN: Detener "));
}

void OperacionesInstalador::activar(const QString& nombre) {
  if (ocupado_) return;
  bloquea(nombre);
  if (!listar()) return;
  const int f = fila_seleccionada();
  if (f < 0 || lista_.proceso(f) != 0 ||
      !confirma(QStringLiteral("Se activará el servicio, ¿desea continuar?."))) {
    desbloquea();
    return;
  }
  traza(QStringLiteral("### INICIO: Activar "));
  iniciar_servicio(true);
  desbloquea();
  traza(QStringLiteral("### FINI: Activar "));
}

// ---- Remover ---------------------------------------------------------------------

void OperacionesInstalador::remover(const QString& nombre_fila) {
  if (ocupado_ || nombre_fila.isEmpty()) return;
  if (!confirma(QStringLiteral("Se removerá el servicio, ¿desea continuar?."))) return;
  bloquea(nombre_fila);
  traza(QStringLiteral("### INICIO: Remover "));
  const QString nombre = seleccionado_;
  const QString linea = dato(ListaInstancias::kPath);
  if (detener_servicio() && !terminado_) {
    const int f = fila_seleccionada();
    if (f < 0 || lista_.proceso(f) == 0) {
      espera(op_.pausa_servicio_ms);
      traza(QStringLiteral("Removiendo el servicio."));
      if (!lanzador_->borrar(nombre)) {
        error(QStringLiteral("ERROR: 0, eliminando el servicio, ") + nombre);
      } else {
        espera(op_.pausa_servicio_ms);
        if (confirma(QStringLiteral("¿Desea remover también los directorios (bin, tmp y log)?")))
          remueve_directorios(linea);
        traza(QStringLiteral(" Servicio removido."));
      }
    }
  }
  if (terminado_) return;
  espera(op_.pausa_servicio_ms);
  traza(QStringLiteral("### FIN: Remover "));
  desbloquea();
  listar();
}

void OperacionesInstalador::remueve_directorios(const QString& linea) {
  std::string motivo;
  if (!RaizInstancia::removible(linea.toStdString(), origen_.toStdString(), motivo) ||
      !RaizInstancia::removible(linea.toStdString(), carpeta_programa_.toStdString(), motivo)) {
    error(QStringLiteral("ERROR: no se remueven los directorios de (") + linea + QStringLiteral("), ") +
          QString::fromStdString(motivo));
    return;
  }
  const QString raiz = QString::fromStdString(RaizInstancia::raiz(linea.toStdString()));
  for (const char* sub : {"/bin", "/log", "/tmp"}) {
    const QString ruta = raiz + QLatin1String(sub);
    QDir d(ruta);
    if (d.removeRecursively()) {
      traza(QStringLiteral(" Directorio (") + ruta + QStringLiteral("), removido."));
    } else {
      error(QStringLiteral("ERROR: removiendo directorio (") + ruta + QStringLiteral(")"));
    }
  }
  QFile::remove(raiz + QStringLiteral("/KOR.id"));
}

// ---- Configurar, Actualizar, double-click ---------------------------------------------

void OperacionesInstalador::configurar(const QString& nombre) {
  if (ocupado_) return;
  bloquea(nombre);
  traza(QStringLiteral("### INICIO: Configurar ") + QString::number(fila_original_));
  int f = fila_seleccionada();
  bool sigue = f >= 0;
  if (sigue && lista_.proceso(f) != 0 &&
      confirma(QStringLiteral("Se detendrá el servicio para permitir su configuración, ¿desea continuar?.")))
    sigue = detener_servicio();
  if (sigue && !terminado_) {
    const int rc = configura(QString::fromStdString(
        RaizInstancia::carpeta_bin(dato(ListaInstancias::kPath).toStdString())));
    if (terminado_) return;
    if (rc != 0) {
      error(QStringLiteral("ERROR: ") + QString::number(rc) + QStringLiteral(", configurando el servicio"));
    } else {
      f = fila_seleccionada();
      if (f >= 0 && lista_.proceso(f) == 0) iniciar_servicio(true);
    }
  }
  if (terminado_) return;
  desbloquea();
  traza(QStringLiteral("### FIN: Configurar "));
}

void OperacionesInstalador::actualizar(const QString& nombre) {
  if (ocupado_ || nombre.isEmpty()) return;
  nuevo_ = false;
  bloquea(nombre);
  vista_.encima(false);
  actualiza_seleccionada();
}

void OperacionesInstalador::actualiza_seleccionada() {
  if (nuevo_) {
    traza(QStringLiteral("### INICIO: Instalación "));
  } else {
    traza(QStringLiteral("### INICIO: Actualización "));
    if (!confirma(QStringLiteral("Se actualizará el servicio, ¿desea continuar?."))) {
      desbloquea();
      traza(QStringLiteral("Actualización cancelada "));
      vista_.encima(true);
      return;
    }
    const int f = fila_seleccionada();
    if (f >= 0 && lista_.proceso(f) != 0) {
      traza(QStringLiteral("A detener el servicio (") + QString::number(f) + QStringLiteral(") ..."));
      if (!detener_servicio()) {
        if (!terminado_) desbloquea();
        vista_.encima(true);
        return;
      }
    }
  }
  if (terminado_) return;
  instala_seleccionada();
  vista_.encima(true);
}

// ---- CambiarAlias ---------------------------------------------------------------------

void OperacionesInstalador::cambiar_alias(const QString& nombre) {
  if (ocupado_ || nombre.isEmpty()) return;
  seleccionado_ = nombre;
  renombra();
}

void OperacionesInstalador::renombra() {
  // Also the last step of a new installation, which holds the lock already.
  bloquea(seleccionado_);
  traza(QStringLiteral("### INICIO: Cambio de alias ") + QString::number(fila_seleccionada()));
  const int f = fila_seleccionada();
  if (f >= 0) {
    const QString alias = lista_.celda(f, ListaInstancias::kAlias);
    QString texto = alias;
    if (dialogos_.entrada(QStringLiteral("Descripción"), QStringLiteral("Ingrese una descripción del servicio"),
                           texto))
      traza(QStringLiteral("Nueva descripción => ") + texto);
    if (texto != alias) {
      if (!lanzador_->nombre_visible(seleccionado_, texto)) {
        dialogos_.mensaje(QStringLiteral("Atención: no pudo actualizarse el DisplayName =>") + texto,
                           Dialogos::Icono::Advertencia);
        traza(QStringLiteral("ERROR actualizando el DisplayName =>") + texto);
      }
      if (!lanzador_->descripcion(seleccionado_, texto)) {
        dialogos_.mensaje(QStringLiteral("Atención: no pudo actualizarse la descripción =>") + texto,
                           Dialogos::Icono::Advertencia);
        traza(QStringLiteral("ERROR actualizando la descripción =>") + texto);
      }
      lista_.pon_celda(f, ListaInstancias::kAlias, LanzadorServicio::limpia_alias(texto));
      vista_.instancias_cambiadas();
    } else {
      traza(QStringLiteral("No hubo cambio de alias "));
    }
  }
  desbloquea();
  traza(QStringLiteral("### FIN: Cambio de alias "));
}
