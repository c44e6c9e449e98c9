/*
 * Parses a command line already split into words, calls the matching ServiceControl operation and
 * prints the outcome. ejecuta picks the verb; those with options go through pares, which turns the
 * words into key and value pairs for the verb's own method to interpret. Bad syntax ends in uso
 * and a failed operation in fallo, both giving exit status 1; success gives 0. start, stop and
 * interrogate finish by printing the service's state through consulta.
 */
#include "tools/zevsc/comandos_zevsc.h"

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "platform/service/linea_comando.h"
#include "tools/zevsc/version_programa.h"

namespace {

const char* kUso =
    "Uso: zevsc <comando> <servicio> [opciones]\n"
    "  create NAME binPath= CMD [DisplayName= TEXT] [start= auto|demand|disabled]\n"
    "         [error= ignore|normal|severe|critical] [depend= A/B] [obj= ACCOUNT]\n"
    "  delete NAME | start NAME | stop NAME | query NAME | qc NAME | interrogate NAME\n"
    "  config NAME [DisplayName= TEXT] [start= auto|demand|disabled]\n"
    "  description NAME TEXT\n"
    "  failure NAME reset= SECONDS|INFINITE actions= restart/MS[/restart/MS...]\n"
    "  list [PATTERN]\n";

std::string minusculas(std::string s) {
  // The cast to unsigned char is needed because tolower is undefined for negative values other
  // than EOF, which a plain char above 127 can be.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// "key= value" pairs (also "key=value"): key in lower case without '=' -> value.
bool pares(const std::vector<std::string>& opciones, std::vector<std::pair<std::string, std::string>>& r) {
  for (size_t i = 0; i < opciones.size(); ++i) {
    const std::string& o = opciones[i];
    // Only the first '=' separates, so a value may contain more of them: "binPath=/bin/x a=b"
    // gives the key "binpath" and the value "/bin/x a=b".
    size_t eq = o.find('=');
    if (eq == std::string::npos || eq == 0) return false;
    std::string clave = minusculas(o.substr(0, eq));
    if (eq + 1 < o.size()) {
      r.emplace_back(clave, o.substr(eq + 1));
    } else {
      if (i + 1 >= opciones.size()) return false;
      // With nothing after the '=', the next word is the value whatever it looks like, even empty;
      // the increment keeps it from being read as a key.
      r.emplace_back(clave, opciones[++i]);
    }
  }
  return true;
}

// A display name or description handed over with its double quotes still
// around it (one argument built as KEY="TEXT" without a shell) loses them.
std::string sin_comillas(const std::string& s) {
  if (s.size() >= 2 && s.front() == '"' && s.back() == '"') return s.substr(1, s.size() - 2);
  return s;
}

// Accepts a decimal number that fills the whole text: "30" passes, "30s" and "" do not. strtol
// signals overflow only through errno and does not clear it on success, so it is reset first.
bool entero(const std::string& s, long& v) {
  if (s.empty()) return false;
  char* fin = nullptr;
  errno = 0;
  v = std::strtol(s.c_str(), &fin, 10);
  return *fin == '\0' && errno == 0;
}

// start= value -> start type (1 is kept so that it is refused as invalid).
int tipo_inicio(const std::string& v) {
  std::string s = minusculas(v);
  if (s == "boot" || s == "system") return 1;
  // Delayed start is not kept apart: it becomes the plain automatic type.
  if (s == "auto" || s == "delayed-auto") return 2;
  if (s == "demand") return 3;
  if (s == "disabled") return 4;
  long n;
  // Numbers from 0 to 1000 pass through unchanged, and other text becomes -1. Callers do not check
  // the result but hand it to sc_, whose return value decides.
  return entero(s, n) && n >= 0 && n <= 1000 ? static_cast<int>(n) : -1;
}

// Same scheme as tipo_inicio: a known word or a number from 0 to 1000 gives a level, anything else
// -1.
int control_errores(const std::string& v) {
  std::string s = minusculas(v);
  if (s == "ignore") return 0;
  if (s == "normal") return 1;
  if (s == "severe") return 2;
  if (s == "critical") return 3;
  long n;
  return entero(s, n) && n >= 0 && n <= 1000 ? static_cast<int>(n) : -1;
}

const char* nombre_estado(int e) {
  switch (e) {
    case ZEV::SERVICIO_DETENIDO: return "STOPPED";
    case ZEV::SERVICIO_INICIANDO: return "START_PENDING";
    case ZEV::SERVICIO_DETENIENDO: return "STOP_PENDING";
    case ZEV::SERVICIO_EJECUTANDO: return "RUNNING";
    default: return "UNKNOWN";
  }
}

const char* nombre_inicio(int t) {
  switch (t) {
    case ZEV::INICIO_AUTOMATICO: return "AUTO_START";
    case ZEV::INICIO_DEMANDA: return "DEMAND_START";
    case ZEV::INICIO_DESHABILITADO: return "DISABLED";
    default: return "UNKNOWN";
  }
}

}  // namespace

ComandosZevsc::ComandosZevsc(ZEV::ServiceControl& sc, std::ostream& out, std::ostream& err)
    : sc_(sc), out_(out), err_(err), timeout_ms_(30000) {
  const char* t = std::getenv("ZEVSC_TIMEOUT_MS");
  long v;
  // The default of 30000 ms stays unless the variable is a whole number from 1 to 3599999. The
  // null test must come first, since entero builds a string from the pointer.
  if (t && entero(t, v) && v > 0 && v < 3600000) timeout_ms_ = static_cast<int>(v);
}

int ComandosZevsc::uso() {
  err_ << kUso;
  return 1;
}

// Reads the error number and text from sc_ at this moment, so call it straight after the failed
// operation, before any other call on sc_.
int ComandosZevsc::fallo(const char* llamada) {
  err_ << "[SC] " << llamada << " FAILED " << sc_.ultimo_error() << ":\n\n" << sc_.texto_error() << "\n";
  return 1;
}

std::string ComandosZevsc::campo_csv(const std::string& valor) {
  std::string r;
  r.reserve(valor.size());
  for (char c : valor) {
    if (c == '"') continue;
    // Line breaks are replaced as well as the separator, since either would break the row: a;"b"
    // becomes a,b.
    r += (c == ';' || c == '\n' || c == '\r') ? ',' : c;
  }
  return r;
}

int ComandosZevsc::ejecuta(const std::vector<std::string>& args) {
  if (args.empty()) return uso();
  const std::string verbo = minusculas(args[0]);
  // Handled before the check for a name because its only argument, the pattern, is optional.
  if (verbo == "list") {
    if (args.size() > 2) return uso();
    return lista(args.size() == 2 ? args[1] : "%");
  }
  if (args.size() < 2) return uso();
  const std::string& nombre = args[1];
  std::vector<std::string> resto(args.begin() + 2, args.end());

  if (verbo == "create") return crea(nombre, resto);
  if (verbo == "config") return configura(nombre, resto);
  if (verbo == "failure") return fallos(nombre, resto);
  if (verbo == "description") {
    if (resto.size() > 1) return uso();
    // Without a text the description is set to an empty one. Text of several words must arrive as
    // one argument; more than one is a usage error.
    if (sc_.cambiar_descripcion(nombre, resto.empty() ? "" : sin_comillas(resto[0])) != 0)
      return fallo("ChangeServiceConfig2");
    out_ << "[SC] ChangeServiceConfig2 SUCCESS\n";
    return 0;
  }
  // The verbs from here on take a name and nothing else.
  if (!resto.empty()) return uso();
  if (verbo == "delete") {
    if (sc_.borrar(nombre) != 0) return fallo("DeleteService");
    out_ << "[SC] DeleteService SUCCESS\n";
    return 0;
  }
  if (verbo == "start") {
    if (sc_.iniciar(nombre, timeout_ms_) != 0) return fallo("StartService");
    // The exit status is now that of the query, so it can be 1 although the start itself
    // succeeded.
    return consulta(nombre);
  }
  if (verbo == "stop") {
    if (sc_.detener(nombre, timeout_ms_) != 0) return fallo("ControlService");
    return consulta(nombre);
  }
  if (verbo == "interrogate") {
    if (sc_.interrogar(nombre) != 0) return fallo("ControlService");
    return consulta(nombre);
  }
  if (verbo == "query") return consulta(nombre);
  if (verbo == "qc") return consulta_config(nombre);
  return uso();
}

int ComandosZevsc::crea(const std::string& nombre, const std::vector<std::string>& opciones) {
  std::vector<std::pair<std::string, std::string>> p;
  if (!pares(opciones, p)) return uso();
  std::string comando, visible, cuenta;
  // What holds when start= or error= is not given.
  int inicio = ZEV::INICIO_DEMANDA, errores = ZEV::ERRORES_NORMAL;
  std::vector<std::string> dependencias;
  // A repeated key overrides the earlier value, except depend=, which adds to the list. type= is
  // accepted and its value ignored; any other unknown key is a usage error.
  for (const auto& kv : p) {
    if (kv.first == "binpath") comando = kv.second;
    else if (kv.first == "displayname") visible = sin_comillas(kv.second);
    else if (kv.first == "start") inicio = tipo_inicio(kv.second);
    else if (kv.first == "error") errores = control_errores(kv.second);
    else if (kv.first == "obj") cuenta = kv.second;
    else if (kv.first == "depend") {
      size_t ini = 0;
      while (ini <= kv.second.size()) {
        size_t b = kv.second.find('/', ini);
        if (b == std::string::npos) b = kv.second.size();
        // Empty names are dropped: "A//B/" gives A and B.
        if (b > ini) dependencias.push_back(kv.second.substr(ini, b - ini));
        ini = b + 1;
      }
    } else if (kv.first != "type") {
      return uso();
    }
  }
  if (comando.empty()) return uso();
  if (sc_.crear(nombre, visible, comando, inicio, errores, dependencias, cuenta) != 0)
    return fallo("CreateService");
  out_ << "[SC] CreateService SUCCESS\n";
  return 0;
}

int ComandosZevsc::configura(const std::string& nombre, const std::vector<std::string>& opciones) {
  std::vector<std::pair<std::string, std::string>> p;
  if (!pares(opciones, p) || p.empty()) return uso();
  // Checks every key before the first change, so an unknown one leaves the service untouched.
  for (const auto& kv : p)
    if (kv.first != "displayname" && kv.first != "start") return uso();
  // Changes are made one by one in the order given; a failure stops here with the earlier ones
  // already applied.
  for (const auto& kv : p) {
    int r = kv.first == "displayname" ? sc_.cambiar_nombre_visible(nombre, sin_comillas(kv.second))
                                      : sc_.cambiar_inicio(nombre, tipo_inicio(kv.second));
    if (r != 0) return fallo("ChangeServiceConfig");
  }
  out_ << "[SC] ChangeServiceConfig SUCCESS\n";
  return 0;
}

int ComandosZevsc::fallos(const std::string& nombre, const std::vector<std::string>& opciones) {
  std::vector<std::pair<std::string, std::string>> p;
  if (!pares(opciones, p) || p.empty()) return uso();
  ZEV::InfoServicio info;
  // `info` is not used afterwards: the read makes an unreadable service fail as OpenService before
  // the option values are examined.
  if (sc_.leer(nombre, info) != 0) return fallo("OpenService");
  ZEV::AccionesFallo acciones;
  bool hay_reset = false, hay_acciones = false;
  for (const auto& kv : p) {
    if (kv.first == "reset") {
      long v;
      // INFINITE is passed on as -1, which a typed number cannot produce because negatives are
      // refused.
      if (minusculas(kv.second) == "infinite") v = -1;
      else if (!entero(kv.second, v) || v < 0 || v > 0x7fffffffL) return uso();
      acciones.periodo_reset_s = static_cast<int>(v);
      hay_reset = true;
    } else if (kv.first == "actions") {
      // restart/MS/restart/MS/...
      std::vector<std::string> partes;
      size_t ini = 0;
      const std::string& s = kv.second;
      while (ini <= s.size()) {
        size_t b = s.find('/', ini);
        if (b == std::string::npos) b = s.size();
        // Empty parts are kept here, unlike in depend=, so that "restart/5000/" yields three parts
        // and is refused as odd.
        partes.push_back(s.substr(ini, b - ini));
        ini = b + 1;
      }
      // Splitting an empty text leaves one empty part; clearing it lets an empty actions= mean no
      // actions.
      if (s.empty()) partes.clear();
      if (partes.size() % 2 != 0) return uso();
      // Each pair adds one delay, in order: "restart/5000/restart/10000" gives 5000 and 10000.
      for (size_t i = 0; i < partes.size(); i += 2) {
        long ms;
        if (minusculas(partes[i]) != "restart" || !entero(partes[i + 1], ms) || ms < 0 ||
            ms > 0x7fffffffL)
          return uso();
        acciones.retardos_ms.push_back(static_cast<int>(ms));
      }
      hay_acciones = true;
    } else {
      return uso();
    }
  }
  // As with the system's tool, actions need a reset period.
  if (hay_acciones && !hay_reset) return uso();
  // reset= alone gets here too, with no delays in the list.
  if (sc_.cambiar_acciones_fallo(nombre, acciones) != 0) return fallo("ChangeServiceConfig2");
  out_ << "[SC] ChangeServiceConfig2 SUCCESS\n";
  return 0;
}

int ComandosZevsc::consulta(const std::string& nombre) {
  ZEV::EstadoActual e;
  if (sc_.consultar(nombre, e) != 0) return fallo("QueryServiceStatus");
  out_ << "\nSERVICE_NAME: " << nombre << "\n"
       << "        STATE              : " << e.estado << "  " << nombre_estado(e.estado) << "\n"
       << "        PID                : " << e.pid << "\n"
       << "        EXIT_CODE          : " << e.codigo_salida << "\n";
  return 0;
}

int ComandosZevsc::consulta_config(const std::string& nombre) {
  ZEV::InfoServicio i;
  if (sc_.leer(nombre, i) != 0) return fallo("QueryServiceConfig");
  out_ << "[SC] QueryServiceConfig SUCCESS\n\nSERVICE_NAME: " << i.nombre << "\n"
       << "        START_TYPE         : " << i.tipo_inicio << "   " << nombre_inicio(i.tipo_inicio) << "\n"
       << "        BINARY_PATH_NAME   : " << i.linea_comando << "\n"
       << "        DISPLAY_NAME       : " << i.nombre_visible << "\n"
       << "        DESCRIPTION        : " << i.descripcion << "\n";
  return 0;
}

int ComandosZevsc::lista(const std::string& patron) {
  std::vector<ZEV::InfoServicio> servicios;
  if (sc_.listar(patron, servicios) != 0) return fallo("EnumServicesStatus");
  // The column names must stay in step with the order of the fields added below.
  std::string texto = "Nombre;Alias;Path;Version;Proceso\n";
  for (const ZEV::InfoServicio& s : servicios) {
    // Text fields pass through campo_csv and the PID is a number, so each row has exactly five
    // columns. The version is looked up from the program part of the command line.
    texto += campo_csv(s.nombre) + ";" + campo_csv(s.nombre_visible) + ";" +
             campo_csv(s.linea_comando) + ";" +
             campo_csv(version_programa(ZEV::LineaComando::programa(s.linea_comando))) + ";" +
             std::to_string(s.actual.pid) + "\n";
  }
  out_ << texto;
  return 0;
}
