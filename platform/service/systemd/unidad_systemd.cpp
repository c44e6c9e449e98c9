#include "platform/service/systemd/unidad_systemd.h"

#include <errno.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "platform/service/error_servicio.h"
#include "platform/service/instancia_segura.h"
#include "platform/service/linea_comando.h"

namespace ZEV {

namespace {

const char* kSeccion = "[X-Zevscm]";

// A day holds at most this many out-of-window restarts (two, 23 hours apart
// on the day summer time begins); a start-limit interval never exceeds a day.
const int kReinicioDiarios = 2;
const int kIntervaloMaximo = 86400;

// The watchdog's time-out and the time a watchdog abort is given before SIGKILL.
const int kVigilanciaS = 15;
const int kAbortoS = 5;

bool ruta_bajo(const std::string& ruta, const std::string& carpeta) {
  return ruta == carpeta || ruta.compare(0, carpeta.size() + 1, carpeta + "/") == 0;
}

std::string carpeta_de(const std::string& ruta) {
  size_t b = ruta.rfind('/');
  if (b == std::string::npos) return std::string();
  return b == 0 ? "/" : ruta.substr(0, b);
}

// A value systemd reads verbatim after specifier expansion ('%' doubled).
// A trailing backslash would continue the line: it is dropped (the exact
// text stays in [X-Zevscm]).
std::string valor_simple(const std::string& s) {
  std::string r;
  for (char c : s) {
    if (c == '%') r += '%';
    r += c;
  }
  while (!r.empty() && (r.back() == '\\' || r.back() == ' ' || r.back() == '\t')) r.pop_back();
  return r;
}

// [X-Zevscm] values: '%', '\', blanks and control characters as %XX, so a
// value is one line with no leading or trailing blank.
std::string codifica(const std::string& s) {
  std::string r;
  for (char c : s) {
    unsigned char u = static_cast<unsigned char>(c);
    if (c == '%' || c == '\\' || u <= 0x20 || u == 0x7f) {
      char b[4];
      std::snprintf(b, sizeof b, "%%%02X", u);
      r += b;
    } else {
      r += c;
    }
  }
  return r;
}

std::string decodifica(const std::string& s) {
  std::string r;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '%' && i + 2 < s.size() && std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
        std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
      r += static_cast<char>(std::strtol(s.substr(i + 1, 2).c_str(), nullptr, 16));
      i += 2;
    } else {
      r += s[i];
    }
  }
  return r;
}

bool cuenta_valida(const std::string& c) {
  if (c.empty() || c.size() > 32 || !(std::islower(static_cast<unsigned char>(c[0])) || c[0] == '_'))
    return false;
  for (char x : c)
    if (!(std::islower(static_cast<unsigned char>(x)) || std::isdigit(static_cast<unsigned char>(x)) ||
          x == '_' || x == '-'))
      return false;
  return true;
}

int invalido(const char* que) { return fija_error(EINVAL, std::string("The parameter is incorrect (") + que + ")."); }

}  // namespace

bool UnidadSystemd::nombre_valido(const std::string& n) {
  if (n.empty() || n.size() > 200 || n[0] == '.' || n[0] == '-') return false;
  for (char c : n)
    if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.' || c == ':'))
      return false;
  return true;
}

std::string UnidadSystemd::cuenta(const ConfiguracionServicio& r) {
  return r.cuenta.empty() || r.cuenta == "LocalSystem" ? InstanciaSegura::cuenta_por_defecto() : r.cuenta;
}

std::string UnidadSystemd::cita(const std::string& valor, bool variables) {
  std::string r = "\"";
  for (char c : valor) {
    if (c == '\\' || c == '"') r += '\\';
    else if (c == '%') r += '%';
    else if (c == '$' && variables) r += '$';
    r += c;
  }
  return r + "\"";
}

// Restart policy. The registration says: restart after each of the first n
// failures, the count forgotten after the reset period. systemd counts every
// start of the unit within StartLimitIntervalSec (the reset period, at most a
// day) and refuses more than StartLimitBurst of them. The agent ends itself
// with a failure status when its daily window closes and must come back, so
// the burst holds the n restarts, the start that opened the interval and the
// out-of-window restarts an interval can hold: those never reach the limit.
// A manual start resets the count first (ServiceControlSystemd::iniciar).
int UnidadSystemd::rafaga_inicio(size_t acciones) {
  return static_cast<int>(acciones) + 1 + kReinicioDiarios;
}

std::string UnidadSystemd::texto(const ConfiguracionServicio& r) {
  std::vector<std::string> argv = LineaComando::argumentos(r.linea_comando);
  if (argv.empty() || argv[0].empty() || argv[0][0] != '/') {
    invalido("the program path must be absolute");
    return std::string();
  }
  // systemd refuses quotes and backslashes in the executable's path.
  if (argv[0].find_first_of("'\"\\") != std::string::npos) {
    invalido("quotes or backslashes in the program path");
    return std::string();
  }
  const std::string bin = carpeta_de(argv[0]);
  const std::string raiz = carpeta_de(bin);
  if (bin.empty() || raiz.empty() || raiz == "/") {
    invalido("the program must live in <instance>/bin");
    return std::string();
  }
  if (bin.back() == '\\' || raiz.back() == '\\') {
    invalido("folder name");
    return std::string();
  }
  const std::string cuenta = UnidadSystemd::cuenta(r);
  if (!cuenta_valida(cuenta) || cuenta == "root") {
    invalido("account");
    return std::string();
  }
  for (const std::string& d : r.dependencias)
    if (!nombre_valido(d)) {
      invalido("dependency name");
      return std::string();
    }

  std::ostringstream u;
  u << "# Service " << r.nombre << ", written by zevsc; change it with zevsc (or Tramex NAME -t),\n"
    << "# which rewrite this file from its [X-Zevscm] section.\n"
    << "[Unit]\n"
    << "Description=" << valor_simple(r.nombre_visible.empty() ? r.nombre : r.nombre_visible) << "\n"
    << "Wants=network-online.target\n"
    << "After=network-online.target";
  for (const std::string& d : r.dependencias) u << " " << d << ".service";
  u << "\n";
  if (!r.dependencias.empty()) {
    u << "Requires=";
    for (size_t i = 0; i < r.dependencias.size(); ++i) u << (i ? " " : "") << r.dependencias[i] << ".service";
    u << "\n";
  }
  // Start type 4 (disabled): never enabled, and systemd refuses to start it
  // by hand.
  if (r.tipo_inicio == INICIO_DESHABILITADO) u << "RefuseManualStart=yes\n";
  const size_t n = r.acciones.retardos_ms.size();
  if (n > 0) {
    int intervalo = r.acciones.periodo_reset_s;
    if (intervalo < 0 || intervalo > kIntervaloMaximo) intervalo = kIntervaloMaximo;
    // Reset period 0: every failure is a first one; nothing limits restarts.
    u << "StartLimitIntervalSec=" << intervalo << "\n"
      << "StartLimitBurst=" << rafaga_inicio(n) << "\n";
  }

  u << "\n[Service]\n"
    << "Type=notify\n"
    << "NotifyAccess=main\n"
    // The agent's event loop pings every half of this; a loop that stops
    // turning (a deadlock, a stopped process) is aborted after it. The loop
    // never legitimately stalls for more than a few seconds (the one-second
    // pauses of the start, the thread start barriers), so 15 s leaves a wide
    // margin and still replaces a hung agent within about 20 s.
    << "WatchdogSec=" << kVigilanciaS << "\n"
    // A hung process may not act on the watchdog's SIGABRT: it is killed soon after.
    << "TimeoutAbortSec=" << kAbortoS << "\n"
    << "ExecStart=";
  // The program's own path is never expanded ('$' stays single there).
  for (size_t i = 0; i < argv.size(); ++i) u << (i ? " " : "") << cita(argv[i], i > 0);
  u << "\n"
    << "WorkingDirectory=" << valor_simple(bin) << "\n";
  if (n > 0) {
    // systemd waits the same delay before every restart: the first one's.
    int ms = r.acciones.retardos_ms[0];
    u << "Restart=on-failure\n"
      << "RestartSec=" << ms / 1000 << "." << (ms % 1000) / 100 << (ms % 100) / 10 << ms % 10 << "\n";
  } else {
    u << "Restart=no\n";
  }
  // Never root: the service account (the package's system user unless the
  // registration names another).
  u << "User=" << cuenta << "\n";

  // Sandbox: the agent writes log/, data/, tmp/ and KOR.id in its instance
  // folder and nothing else (registration hands exactly these to the
  // account); it talks TCP (IPv4/IPv6) and to systemd's notification socket.
  const bool en_tmp = ruta_bajo(raiz, "/tmp") || ruta_bajo(raiz, "/var/tmp");
  const bool en_home = ruta_bajo(raiz, "/home") || ruta_bajo(raiz, "/root") || ruta_bajo(raiz, "/run/user");
  // '-': a part that is missing does not keep the unit from starting.
  u << "ReadWritePaths=";
  const char* separador = "";
  for (const char* parte : {"/log", "/tmp", "/data", "/KOR.id"}) {
    u << separador << "-" << cita(raiz + parte, false);
    separador = " ";
  }
  u << "\n"
    << "UMask=0027\n"
    << "NoNewPrivileges=yes\n"
    << "ProtectSystem=strict\n"
    // An instance kept in /home (or /tmp) stays visible to its own service.
    << "ProtectHome=" << (en_home ? "read-only" : "yes") << "\n"
    << "PrivateTmp=" << (en_tmp ? "no" : "yes") << "\n"
    << "PrivateDevices=yes\n"
    << "PrivateMounts=yes\n"
    << "ProtectKernelTunables=yes\n"
    << "ProtectKernelModules=yes\n"
    << "ProtectKernelLogs=yes\n"
    << "ProtectControlGroups=yes\n"
    << "ProtectClock=yes\n"
    << "ProtectHostname=yes\n"
    << "ProtectProc=invisible\n"
    << "ProcSubset=pid\n"
    << "RestrictNamespaces=yes\n"
    << "RestrictRealtime=yes\n"
    << "RestrictSUIDSGID=yes\n"
    << "LockPersonality=yes\n"
    << "MemoryDenyWriteExecute=yes\n"
    << "RemoveIPC=yes\n"
    << "KeyringMode=private\n"
    // Local listening ports below 1024 are a configuration choice: the one
    // capability the account gets.
    << "CapabilityBoundingSet=CAP_NET_BIND_SERVICE\n"
    << "AmbientCapabilities=CAP_NET_BIND_SERVICE\n"
    // AF_UNIX stays: sd_notify sends its datagrams to NOTIFY_SOCKET, and
    // systemd cannot allow one socket path only. The service manager's
    // sockets are hidden instead (the bus and systemd's private one), and
    // the account is not root, so the bus would refuse it any privileged
    // request anyway.
    << "RestrictAddressFamilies=AF_UNIX AF_INET AF_INET6\n"
    << "InaccessiblePaths=-/run/dbus -/run/systemd/private\n"
    << "SystemCallArchitectures=native\n"
    << "SystemCallFilter=@system-service\n"
    << "SystemCallFilter=~@privileged @resources\n"
    << "SystemCallErrorNumber=EPERM\n";

  if (r.tipo_inicio == INICIO_AUTOMATICO) u << "\n[Install]\nWantedBy=multi-user.target\n";

  std::string deps;
  for (size_t i = 0; i < r.dependencias.size(); ++i) deps += (i ? "/" : "") + r.dependencias[i];
  std::string retardos;
  for (size_t i = 0; i < n; ++i) retardos += (i ? "," : "") + std::to_string(r.acciones.retardos_ms[i]);
  u << "\n" << kSeccion << "\n"
    << "Nombre=" << codifica(r.nombre) << "\n"
    << "Visible=" << codifica(r.nombre_visible) << "\n"
    << "Comando=" << codifica(r.linea_comando) << "\n"
    << "Descripcion=" << codifica(r.descripcion) << "\n"
    << "Inicio=" << r.tipo_inicio << "\n"
    << "Errores=" << r.control_errores << "\n"
    << "Dependencias=" << codifica(deps) << "\n"
    << "Cuenta=" << codifica(r.cuenta) << "\n"
    << "Reset=" << r.acciones.periodo_reset_s << "\n"
    << "Retardos=" << retardos << "\n";
  return u.str();
}

bool UnidadSystemd::lee(const std::string& texto, ConfiguracionServicio& r) {
  std::istringstream in(texto);
  std::string linea;
  bool seccion = false, comando = false;
  ConfiguracionServicio x;
  while (std::getline(in, linea)) {
    if (!linea.empty() && linea.back() == '\r') linea.pop_back();
    if (!linea.empty() && linea[0] == '[') {
      seccion = linea == kSeccion;
      continue;
    }
    size_t eq = linea.find('=');
    if (!seccion || eq == std::string::npos) continue;
    const std::string k = linea.substr(0, eq);
    const std::string v = linea.substr(eq + 1);
    if (k == "Nombre") x.nombre = decodifica(v);
    else if (k == "Visible") x.nombre_visible = decodifica(v);
    else if (k == "Comando") {
      x.linea_comando = decodifica(v);
      comando = true;
    } else if (k == "Descripcion") x.descripcion = decodifica(v);
    else if (k == "Inicio") x.tipo_inicio = std::atoi(v.c_str());
    else if (k == "Errores") x.control_errores = std::atoi(v.c_str());
    else if (k == "Cuenta") x.cuenta = decodifica(v);
    else if (k == "Reset") x.acciones.periodo_reset_s = std::atoi(v.c_str());
    else if (k == "Dependencias" || k == "Retardos") {
      std::string s = k == "Dependencias" ? decodifica(v) : v;
      const char sep = k == "Dependencias" ? '/' : ',';
      size_t ini = 0;
      while (ini < s.size()) {
        size_t fin = s.find(sep, ini);
        if (fin == std::string::npos) fin = s.size();
        if (fin > ini) {
          if (sep == '/') x.dependencias.push_back(s.substr(ini, fin - ini));
          else x.acciones.retardos_ms.push_back(std::atoi(s.substr(ini, fin - ini).c_str()));
        }
        ini = fin + 1;
      }
    }
  }
  if (!comando || x.nombre.empty()) return false;
  r = x;
  return true;
}

}  // namespace ZEV
