/*
 * Manages services kept as one record file each in a registry folder. Operations that change a
 * record take the folder's lock, read the record again and write it back, while queries read
 * without the lock. Starting a service launches a detached host process and stores its pid and
 * start time in the record. From then on the two sides meet only through that record and signals:
 * the caller polls until the record shows the service running or ended. Failures return -1 and
 * leave the reason in the calling thread's last error.
 */
#include "platform/service/embebido/service_control_embebido.h"

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/service/error_servicio.h"
#include "platform/service/embebido/host_servicio.h"
#include "platform/service/linea_comando.h"
#include "platform/service/proceso.h"
#include "platform/service/embebido/protocolo_host.h"

namespace ZEV {

namespace {

const auto kSondeo = std::chrono::milliseconds(10);
const char* kHostInstalado = "/usr/bin/zevsc";

int error_sc(int numero) { return fija_error(numero, texto_error_sc(numero)); }

bool ejecutable(const std::string& ruta) { return !ruta.empty() && ::access(ruta.c_str(), X_OK) == 0; }

void a_info(const RegistroServicio& r, InfoServicio& info) {
  info.nombre = r.nombre;
  info.nombre_visible = r.nombre_visible;
  info.linea_comando = r.linea_comando;
  info.descripcion = r.descripcion;
  info.tipo_inicio = r.tipo_inicio;
  info.actual = r.actual();
}

// Waits until `listo` holds for the service's record or the time is up.
template <class P>
bool espera(const RegistroServicios& reg, const std::string& nombre, int timeout_ms, P listo) {
  // The record is tested at least once, even with a timeout of 0, and the deadline is looked at
  // only after a failed test, so a change that lands during the last sleep still counts. The
  // steady clock keeps wall-clock adjustments from stretching or cutting the wait.
  auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  for (;;) {
    // A fresh record each round keeps fields of an earlier read from lingering. Any read failure,
    // not only a missing record, reaches `listo` as existe = false.
    RegistroServicio r;
    bool existe = reg.leer(nombre, r) == 0;
    if (listo(existe, r)) return true;
    if (std::chrono::steady_clock::now() >= limite) return false;
    std::this_thread::sleep_for(kSondeo);
  }
}

}  // namespace

ServiceControlEmbebido::ServiceControlEmbebido(const std::string& carpeta) : reg_(carpeta) {}

std::string ServiceControlEmbebido::programa_host() {
  const char* env = std::getenv(kEnvHost);
  // A variable that is set but names nothing executable gives an empty result instead of falling
  // back to the other places.
  if (env && *env) return ejecutable(env) ? env : std::string();
  std::string propio = programa_actual();
  size_t barra = propio.rfind('/');
  if (barra != std::string::npos) {
    std::string junto = propio.substr(0, barra + 1) + "zevsc";
    if (ejecutable(junto)) return junto;
  }
  // The package's zevsc. No build folder is ever named here: tests name
  // theirs with ZEVSCM_HOST.
  if (ejecutable(kHostInstalado)) return kHostInstalado;
  return std::string();
}

int ServiceControlEmbebido::modifica(const std::string& nombre, const Cambio& cambio, bool nuevas_acciones) {
  if (ConfiguracionServicio::valida_nombre(nombre) != 0) return -1;
  // The lock comes before the read because the host also rewrites this record; an update of its
  // own made between our read and write would otherwise be lost.
  RegistroServicios::Bloqueo bloqueo(reg_);
  if (!bloqueo.ok()) return -1;
  RegistroServicio r;
  if (reg_.leer(nombre, r) != 0) return -1;
  if (r.borrar) return error_sc(ERR_SC_MARCADO_BORRAR);
  cambio(r);
  // New failure actions begin with a clean count, so failures recorded under the old ones do not
  // weigh on them.
  if (nuevas_acciones) {
    r.fallos = 0;
    r.ultimo_fallo = 0;
  }
  if (reg_.escribir(r) != 0) return -1;
  limpia_error();
  return 0;
}

int ServiceControlEmbebido::crear(const std::string& nombre, const std::string& nombre_visible,
                                  const std::string& linea_comando, int tipo_inicio,
                                  int control_errores, const std::vector<std::string>& dependencias,
                                  const std::string& cuenta) {
  RegistroServicio r;
  if (ConfiguracionServicio::nueva(nombre, nombre_visible, linea_comando, tipo_inicio, control_errores,
                               dependencias, cuenta, r) != 0)
    return -1;
  // The folder must exist before the lock, whose file lives inside it. The registration has been
  // validated by now, so a rejected one creates no folder.
  if (reg_.prepara() != 0) return -1;

  RegistroServicios::Bloqueo bloqueo(reg_);
  if (!bloqueo.ok()) return -1;
  RegistroServicio existente;
  if (reg_.leer(nombre, existente) == 0)
    return error_sc(existente.borrar ? ERR_SC_MARCADO_BORRAR : ERR_SC_YA_EXISTE);
  // Only a definite "no such record" lets the write go ahead; a record that exists but could not
  // be read is not overwritten.
  if (ultimo_error_servicio() != ERR_SC_NO_EXISTE) return -1;
  if (reg_.escribir(r) != 0) return -1;
  limpia_error();
  return 0;
}

int ServiceControlEmbebido::borrar(const std::string& nombre) {
  if (ConfiguracionServicio::valida_nombre(nombre) != 0) return -1;
  RegistroServicios::Bloqueo bloqueo(reg_);
  if (!bloqueo.ok()) return -1;
  RegistroServicio r;
  if (reg_.leer(nombre, r) != 0) return -1;
  if (r.borrar) return 0;  // already marked: removed when its host ends
  // A live host still works with its record, so the record is only marked here and goes away when
  // the host ends. Without a host nobody would act on the mark, so the file is removed at once.
  if (r.host_activo()) {
    r.borrar = true;
    return reg_.escribir(r);
  }
  return reg_.eliminar(nombre);
}

int ServiceControlEmbebido::consultar(const std::string& nombre, EstadoActual& estado) {
  // No lock is needed to read: records are replaced by rename, so a reader gets the old text or
  // the new one, not a mixture. actual() then hides the leftover state of a dead host.
  RegistroServicio r;
  if (reg_.leer(nombre, r) != 0) return -1;
  estado = r.actual();
  limpia_error();
  return 0;
}

int ServiceControlEmbebido::leer(const std::string& nombre, InfoServicio& info) {
  RegistroServicio r;
  if (reg_.leer(nombre, r) != 0) return -1;
  a_info(r, info);
  limpia_error();
  return 0;
}

int ServiceControlEmbebido::listar(const std::string& patron, std::vector<InfoServicio>& lista) {
  lista.clear();
  std::vector<std::string> nombres;
  if (reg_.nombres(nombres) != 0) return -1;
  for (const std::string& n : nombres) {
    if (!coincide(patron, n)) continue;
    RegistroServicio r;
    if (reg_.leer(n, r) != 0) continue;  // deleted meanwhile
    InfoServicio info;
    a_info(r, info);
    lista.push_back(info);
  }
  std::sort(lista.begin(), lista.end(),
            [](const InfoServicio& a, const InfoServicio& b) { return a.nombre < b.nombre; });
  limpia_error();
  return 0;
}

int ServiceControlEmbebido::interrogar(const std::string& nombre) {
  RegistroServicio r;
  if (reg_.leer(nombre, r) != 0) return -1;
  // A live host with pid 0 is between two runs of the service, so there is no process to ask.
  if (!r.host_activo() || r.pid == 0) return error_sc(ERR_SC_NO_ACTIVO);
  if (::kill(r.host_pid, kSenalInterrogar) != 0) return fija_error_sistema(errno, "interrogate");
  limpia_error();
  return 0;
}

// Starts the detached service host: setsid'd grandchild of this process, so
// that it is nobody's child here and survives the caller.
int ServiceControlEmbebido::lanza_host(const RegistroServicio& r, int& host_pid) {
  std::string host = programa_host();
  if (host.empty()) return fija_error(ENOENT, "The service host program (zevsc) was not found.");

  std::vector<std::string> args = {host, kModoHost, r.nombre};
  // The host outlives the caller and starts the service again after a
  // failure: it takes nothing of the caller's environment but what a service
  // gets, and the registry folder.
  std::vector<std::string> env_txt = entorno_servicio(CuentaServicio());
  env_txt.push_back(std::string(kEnvCarpeta) + "=" + reg_.carpeta());
  // These arrays point into the strings of `args` and `env_txt`, so neither vector may change from
  // here to the exec. They are built before the fork because allocating memory in the child is not
  // async-signal-safe.
  std::vector<char*> argv, envp;
  for (std::string& s : args) argv.push_back(&s[0]);
  argv.push_back(nullptr);
  for (std::string& s : env_txt) envp.push_back(&s[0]);
  envp.push_back(nullptr);

  int nulo = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  // O_TRUNC drops the output kept from the previous host, and O_APPEND puts each write at the
  // current end of the file.
  int salida = ::open(reg_.ruta_salida(r.nombre).c_str(),
                      O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  int canal[2] = {-1, -1};  // intermediate child -> us: the host's pid, then exec errno
  if (nulo < 0 || salida < 0 || ::pipe2(canal, O_CLOEXEC) != 0) {
    int e = errno;
    if (nulo >= 0) ::close(nulo);
    if (salida >= 0) ::close(salida);
    return fija_error_sistema(e, "service host");
  }

  pid_t medio = ::fork();
  // Two forks detach the host: the intermediate child opens a new session and exits at once, which
  // leaves the grandchild without a parent here. As it does not lead that session, it cannot pick
  // up a controlling terminal by opening one.
  if (medio == 0) {
    // Only async-signal-safe calls from here on.
    ::setsid();
    pid_t nieto = ::fork();
    if (nieto == 0) {
      // The signal mask survives exec, so signals blocked by the caller would stay blocked in the
      // host unless the mask is emptied.
      sigset_t vacio;
      sigemptyset(&vacio);
      ::sigprocmask(SIG_SETMASK, &vacio, nullptr);
      ::dup2(nulo, 0);
      ::dup2(salida, 1);
      ::dup2(salida, 2);
      ::chdir("/");
      ::execve(argv[0], argv.data(), envp.data());
      int e = errno;
      ssize_t w = ::write(canal[1], &e, sizeof e);
      (void)w;
      ::_exit(127);
    }
    int p = static_cast<int>(nieto);
    ssize_t w = ::write(canal[1], &p, sizeof p);
    (void)w;
    ::_exit(nieto > 0 ? 0 : 1);
  }
  ::close(nulo);
  ::close(salida);
  ::close(canal[1]);
  if (medio < 0) {
    int e = errno;
    ::close(canal[0]);
    return fija_error_sistema(e, "service host");
  }
  int st;
  // This reaps only the intermediate child, which exits straight away; without it each start would
  // leave a zombie in the caller.
  while (::waitpid(medio, &st, 0) < 0 && errno == EINTR) {
  }
  // Reading ends when no child holds the write end any more, and a successful exec closes it
  // through O_CLOEXEC. With 4-byte ints, 4 bytes therefore mean a pid alone and a running host
  // program, while 8 bytes mean that the exec failed too. A failed second fork sends -1, caught by
  // the test for a positive pid.
  int datos[2] = {0, 0};
  size_t leidos = 0;
  while (leidos < sizeof datos) {
    ssize_t n = ::read(canal[0], reinterpret_cast<char*>(datos) + leidos, sizeof datos - leidos);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    leidos += static_cast<size_t>(n);
  }
  ::close(canal[0]);
  if (leidos < sizeof(int) || datos[0] <= 0) return fija_error(EAGAIN, "Could not start the service host.");
  if (leidos == sizeof datos) return fija_error_sistema(datos[1], host);
  host_pid = datos[0];
  return 0;
}

int ServiceControlEmbebido::espera_inicio(const std::string& nombre, int timeout_ms,
                                          bool desde_detenido) {
  int resultado = ERR_SC_TIMEOUT;
  bool en_marcha = !desde_detenido;
  int error_inicio = 0;
  std::string programa;
  espera(reg_, nombre, timeout_ms, [&](bool existe, const RegistroServicio& r) {
    if (!existe) {
      resultado = ERR_SC_TERMINO;
      return true;
    }
    if (r.error_inicio != 0) {
      error_inicio = r.error_inicio;
      programa = LineaComando::programa(r.linea_comando);
      return true;
    }
    bool vivo = r.host_activo();
    if (!en_marcha) {  // the host has not relaunched the service yet
      // After a restart request the record still says stopped from the last run, which must not be
      // taken for a new end. Polling stopped, starting, running gives wait, wait (en_marcha
      // becomes true), success; a stopped state seen after that point means the service ended.
      if (vivo && r.estado == SERVICIO_DETENIDO) return false;
      en_marcha = true;
    }
    if (vivo && r.estado == SERVICIO_EJECUTANDO) {
      resultado = 0;
      return true;
    }
    if (!vivo || r.estado == SERVICIO_DETENIDO) {
      resultado = ERR_SC_TERMINO;
      return true;
    }
    return false;
  });
  if (error_inicio != 0) return fija_error_sistema(error_inicio, programa);
  if (resultado != 0) return error_sc(resultado);
  limpia_error();
  return 0;
}

int ServiceControlEmbebido::iniciar(const std::string& nombre, int timeout_ms) {
  std::set<std::string> en_curso;
  return inicia(nombre, timeout_ms, en_curso);
}

int ServiceControlEmbebido::inicia(const std::string& nombre, int timeout_ms,
                                   std::set<std::string>& en_curso) {
  if (ConfiguracionServicio::valida_nombre(nombre) != 0) return -1;
  RegistroServicio r;
  if (reg_.leer(nombre, r) != 0) return -1;
  if (r.borrar) return error_sc(ERR_SC_MARCADO_BORRAR);
  if (r.tipo_inicio == INICIO_DESHABILITADO) return error_sc(ERR_SC_DESHABILITADO);

  // Dependencies first (a cycle counts as a failed dependency).
  en_curso.insert(r.nombre);
  // Dependencies are started before the lock is taken, since a host needs that lock to report its
  // state. If A needs B and B needs A, the inner call finds A in en_curso and fails with
  // ERR_SC_DEPENDENCIA. Each dependency started here gets the whole timeout_ms, so the call can
  // last several times that long.
  for (const std::string& d : r.dependencias) {
    RegistroServicio dep;
    if (reg_.leer(d, dep) != 0 || dep.borrar) return error_sc(ERR_SC_SIN_CONTROLADOR);
    if (dep.host_activo() && dep.estado == SERVICIO_EJECUTANDO) continue;
    if (en_curso.count(dep.nombre) || inicia(d, timeout_ms, en_curso) != 0)
      return error_sc(ERR_SC_DEPENDENCIA);
  }

  bool reinicio = false;
  {
    RegistroServicios::Bloqueo bloqueo(reg_);
    if (!bloqueo.ok()) return -1;
    // Time has passed while dependencies started, so the record is read and judged again under the
    // lock; this keeps two callers from launching two hosts for one service.
    if (reg_.leer(nombre, r) != 0) return -1;
    if (r.borrar) return error_sc(ERR_SC_MARCADO_BORRAR);
    if (r.host_activo()) {
      // A host waiting to restart a failed service is told to start it now.
      if (r.estado != SERVICIO_DETENIDO || r.pid != 0) return error_sc(ERR_SC_EN_EJECUCION);
      if (::kill(r.host_pid, kSenalReiniciarYa) != 0) return fija_error_sistema(errno, "start");
      reinicio = true;
    } else {
      int host_pid = 0;
      if (lanza_host(r, host_pid) != 0) return -1;
      // The starting state is stored before the lock is released, so espera_inicio can read a
      // stopped state as an end of this run and not of an earlier one.
      r.estado = SERVICIO_INICIANDO;
      r.pid = 0;
      r.codigo_salida = 0;
      r.error_inicio = 0;
      r.host_pid = host_pid;
      r.host_inicio = inicio_proceso(host_pid);
      if (reg_.escribir(r) != 0) {
        int e = ultimo_error_servicio();
        std::string t = texto_error_servicio();
        ::kill(host_pid, SIGKILL);  // it would find the record not its own anyway
        return fija_error(e, t);
      }
    }
  }  // the host goes on once the lock is released
  return espera_inicio(nombre, timeout_ms, reinicio);
}

int ServiceControlEmbebido::detener(const std::string& nombre, int timeout_ms) {
  RegistroServicio r;
  if (reg_.leer(nombre, r) != 0) return -1;
  if (!r.host_activo()) return error_sc(ERR_SC_NO_ACTIVO);
  const int host_pid = r.host_pid;
  const unsigned long long host_inicio = r.host_inicio;
  // A stopped service whose host waits to restart it: cancel the restart.
  bool estaba_detenido = r.estado == SERVICIO_DETENIDO && r.pid == 0;
  if (::kill(host_pid, kSenalStop) != 0) return fija_error_sistema(errno, "stop");
  auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout_ms);
  // The wait watches the host process, not the record, and passes the start time as well because a
  // pid alone can be reused. On a timeout the stop request already sent is not withdrawn.
  while (proceso_vivo(host_pid, host_inicio)) {
    if (std::chrono::steady_clock::now() >= limite) return error_sc(ERR_SC_TIMEOUT);
    std::this_thread::sleep_for(kSondeo);
  }
  // The pending restart has been cancelled, but the service itself was not running, so the caller
  // is still told that it was not active.
  if (estaba_detenido) return error_sc(ERR_SC_NO_ACTIVO);
  limpia_error();
  return 0;
}

}  // namespace ZEV
