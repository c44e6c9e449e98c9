// Process start-up: the instance root from the program's own path,
// ZEVROOTDIR, the version line, and Process::inicializa (configuration and
// log). The command handling itself is Process::ejecuta.
#include <ace/Singleton.h>
#include <ace/Thread_Mutex.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#include "agent/config/st_wrk.h"
#include "agent/observa/diario.h"
#include "agent/service/process.h"
#include "agent/service/titulo_proceso.h"
#include "libqor/log/qor_log.h"
#include "libqor/util/utilidades.h"
#include "platform/version/version_info.h"

namespace {

constexpr const char* kSeccion = "ZEVKOR";
constexpr const char* kArchivoConfig = "ZEVKOR.cfg";

// Build stamp: "Mmm dd yyyy" (day padded with a blank) and "hh:mm:ss".
constexpr const char* kBuildDate = __DATE__;
constexpr const char* kBuildTime = __TIME__;

std::string directorio_actual() {
  char b[PATH_MAX];
  return getcwd(b, sizeof b) ? std::string(b) : std::string(".");
}

// Folder of the running program file; empty when it cannot be read.
std::string carpeta_del_programa() {
  char b[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", b, sizeof b - 1);
  if (n <= 0) return std::string();
  std::string ruta(b, static_cast<size_t>(n));
  size_t p = ruta.find_last_of('/');
  return p == std::string::npos ? std::string() : ruta.substr(0, p);
}

// The computer name: COMPUTERNAME, else the host name, else "Unknown".
std::string nombre_equipo() {
  const char* c = getenv("COMPUTERNAME");
  if (c && *c) return c;
  char h[256] = {};
  if (gethostname(h, sizeof h - 1) == 0 && h[0]) return h;
  return "Unknown";
}

}  // namespace

using ProcessSingleton = ACE_Singleton<Process, ACE_Thread_Mutex>;

Process* Process::instancia() { return ProcessSingleton::instance(); }

int Process::arranque(int argc_original, char* argv_original[]) {
  // Under systemd the standard-error diagnostics below reach the journal as
  // debug lines.
  Diario::prepara_stderr();
  // From here on the program works on copies of its arguments: the memory
  // they came in is rewritten below to show the program's name alone.
  titulo_.reset(new TituloProceso(argc_original, argv_original));
  const int argc = titulo_->argc();
  char** argv = titulo_->argv();
  const char* arg0 = argc > 0 && argv[0] ? argv[0] : "";
  fprintf(stderr, "Argv[0]=%s\n", arg0);

  // Program folder: the text before the last slash or backslash of argv[0];
  // argv[0] keeps only the bare file name.
  std::string a0 = arg0;
  size_t sep = a0.find_last_of("/\\");
  int posicion = sep == std::string::npos ? -1 : static_cast<int>(sep);
  fprintf(stderr, "Antes de ultimo=%d\n", posicion);
  std::string carpeta;
  if (sep == std::string::npos) {
    // Found through the search path: the folder is where the file really is.
    carpeta = carpeta_del_programa();
    if (carpeta.empty()) carpeta = directorio_actual();
  } else {
    fprintf(stderr, "Antes de auxiliar=%d\n", posicion);
    carpeta = a0.substr(0, sep);
    std::string nombre = a0.substr(sep + 1);
    if (argc > 0) {
      titulo_->fija(0, nombre);
      argv = titulo_->argv();
    }
    // A relative folder would be resolved again after the move into the
    // instance root; make it absolute now.
    if (carpeta.empty()) {
      carpeta = "/";
    } else if (carpeta[0] != '/' && carpeta[0] != '\\' &&
               !(carpeta.size() > 1 && carpeta[1] == ':')) {
      carpeta = directorio_actual() + "/" + carpeta;
    }
  }
  std::string nombre_programa = argc > 0 && argv[0] ? argv[0] : "";
  titulo_->reescribe(nombre_programa);

  fprintf(stderr, "Antes del GetFileVersion\n");
  VersionInfo version;
  lee_version("/proc/self/exe", version);  // 0.0.0.0 when it cannot be read
  fprintf(stderr, "Despues del GetFileVersion\n");

  // The process-wide state exists from here on, before the service object:
  // ACE's object manager destroys the singletons in reverse order (the
  // service object, then st_wrk closing the log, then this Process).
  st_wrk::instancia();
  char linea[300];
  snprintf(linea, sizeof linea, "%s/%s;%s,%s;%d.%d.%d.%d;%s", carpeta.c_str(),
           nombre_programa.c_str(), kBuildDate, kBuildTime, version.mayor, version.menor,
           version.build, version.revision, nombre_equipo().c_str());
  datos.version = linea;
  fprintf(stderr, "VerInfo=(%s)\n", datos.version.c_str());

  // The instance root is the program folder without its last component.
  size_t corte = carpeta.find_last_of("/\\");
  std::string raiz = corte == std::string::npos ? carpeta : carpeta.substr(0, corte);
  if (raiz.empty()) raiz = "/";
  char entorno_raiz[300];
  snprintf(entorno_raiz, sizeof entorno_raiz, "ZEVROOTDIR=%s", raiz.c_str());
  setenv("ZEVROOTDIR", entorno_raiz + strlen("ZEVROOTDIR="), 1);
  fprintf(stderr, "PutEnv=(%s)\n", entorno_raiz);

  for (int i = 0; i < argc; ++i) fprintf(stderr, "parametro %d => (%s)\n", i, argv[i] ? argv[i] : "");

  datos.seccion = kSeccion;
  // The service name is cut at 299 characters.
  const std::string servicio = std::string(argc > 1 && argv[1] ? argv[1] : kSeccion).substr(0, 299);
  program_name = nombre_programa;

  // Keeping the machine awake has no counterpart for a Linux daemon.

  return ejecuta(argc, argv, servicio.c_str(), kArchivoConfig, kSeccion, kBuildDate, kBuildTime);
}

int Process::inicializa(const char* config_file, const char* section, bool only_config) {
  std::string carpeta = entorno("ZEVROOTDIR", "/tmp");
  if (chdir(carpeta.c_str()) == 0)
    fprintf(stderr, "Nuevo directorio=>%s\n", carpeta.c_str());
  else
    fprintf(stderr, "ERROR: cambiando de directorio=>%s,%s\n", config_file, carpeta.c_str());
  datos.raiz = directorio_actual();

  carpeta += "/bin";
  fprintf(stderr, "Process::inicializa=>%s,%s\n", config_file, carpeta.c_str());
  if (datos.config.load(config_file, carpeta.c_str()) != 0) return -1;
  if (only_config) return 0;

  int vlog = datos.config.get_int(section, "VLOG");
  if (vlog <= 0) vlog = 10;

  std::string nombre_log;
  const char* pid = getenv("PROCESS_ID");
  if (pid && *pid)
    nombre_log = std::string(section) + "." + pid;
  else if (id != 0)
    nombre_log = std::string(section) + "." + std::to_string(id);
  else
    nombre_log = section;

  int logbuf = datos.config.get_int(section, "LOGBUF");
  QOR::qorLog* lg = QOR::crea_log(nombre_log.c_str(), "log", "ZEVROOTDIR", vlog, logbuf);
  if (!lg) {
    fprintf(stderr, "PROBLEMAS EN LA APERTURA DEL LOG %s/%s.%s\n", nombre_log.c_str(), "log",
            "ZEVROOTDIR");
    return -1;
  }
  lg->set_cabecera(&build_date, &build_time, datos.parametros);
  st_wrk::instancia()->log = lg;

  lg->nivel = 99;
  lg->log(1, "setDebug=%d\n", 99);
  fprintf(stderr, "Iniciando...\n");
  lg->log(0, "Iniciando...\n");
  lg->log(0, "BUILD-DATE [%s-%s]\n", build_date.c_str(), build_time.c_str());

  int debug = datos.config.get_int(section, "DEBUG");
  fprintf(stderr, "setDebug=%d\n", debug);
  lg->nivel = debug;
  lg->log(1, "setDebug=%d\n", debug);

  fprintf(stderr, "FIN INICIALIZA\n");
  return 0;
}
