/*
 * Starts one service program, follows it until it ends for good and keeps its registry record up
 * to date. ejecutar takes signals through a signalfd and the program's lines through a socket
 * pair, both served by one poll loop, so the members need no locking. Stop requests go out as a
 * "T" line followed by SIGTERM, and the child's end arrives as SIGCHLD. termino_hijo then either
 * schedules a restart, which the loop carries out when due, or sets fin_. The record is shared
 * with other processes, so it is changed under the registry lock.
 */
#include "platform/service/embebido/host_servicio.h"

#include <errno.h>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/service/linea_comando.h"
#include "platform/service/proceso.h"
#include "platform/service/embebido/protocolo_host.h"

extern char** environ;

namespace ZEV {

namespace {

// Wall-clock time, because ultimo_fallo is stored in the record and must still mean something to a
// later host process. Restart delays use the steady Reloj, which clock changes do not move.
long long ahora_ms() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Best effort: a failed send is dropped, since the loop learns of a lost service from the socket's
// closing or from SIGCHLD.
void escribe_linea(int fd, const char* texto) {
  if (fd < 0) return;
  size_t n = std::strlen(texto);
  while (n > 0) {
    ssize_t w = ::send(fd, texto, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    texto += w;
    n -= static_cast<size_t>(w);
  }
}

// Every service, and the service host itself, find programs here.
const char* kPath = "PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

// ejecutar uses this one set both to block the signals and to open the signalfd. A signal left
// unblocked would take its default action and not be queued for the loop.
sigset_t senales_host() {
  sigset_t s;
  sigemptyset(&s);
  sigaddset(&s, kSenalStop);
  sigaddset(&s, kSenalApagado);
  sigaddset(&s, kSenalInterrogar);
  sigaddset(&s, kSenalReiniciarYa);
  sigaddset(&s, SIGINT);
  sigaddset(&s, SIGCHLD);
  return s;
}

}  // namespace

// nombre_ stays empty for the host's own account, which makes entorno_servicio leave out HOME,
// USER and LOGNAME. An account with the host's own uid gets its name and home filled in, but
// cambia_ stays false and adopta does nothing.
int CuentaServicio::resuelve(const std::string& cuenta) {
  cambia_ = false;
  if (cuenta.empty() || cuenta == "LocalSystem") return 0;
  struct passwd pw;
  struct passwd* res = nullptr;
  std::vector<char> buf(16384);
  if (::getpwnam_r(cuenta.c_str(), &pw, buf.data(), buf.size(), &res) != 0 || !res) return ENOENT;
  uid_ = pw.pw_uid;
  gid_ = pw.pw_gid;
  nombre_ = pw.pw_name;
  home_ = pw.pw_dir ? pw.pw_dir : "/";
  if (uid_ == ::geteuid()) return 0;
  if (::geteuid() != 0) return EPERM;  // only root starts a service as somebody else
  int n = 64;
  grupos_.assign(static_cast<size_t>(n), 0);
  // When the array is too small the call fails and puts the needed count in n. A user in 100
  // groups fails with 64 and succeeds on the second try with 100.
  if (::getgrouplist(nombre_.c_str(), gid_, grupos_.data(), &n) < 0) {
    grupos_.assign(static_cast<size_t>(n), 0);
    if (::getgrouplist(nombre_.c_str(), gid_, grupos_.data(), &n) < 0) return EINVAL;
  }
  grupos_.resize(static_cast<size_t>(n));
  cambia_ = true;
  return 0;
}

int CuentaServicio::adopta() const {
  if (!cambia_) return 0;
  // The order matters: setgroups and setgid need root's rights, which setuid gives away, so the
  // user comes last.
  if (::setgroups(grupos_.size(), grupos_.data()) != 0 || ::setgid(gid_) != 0 || ::setuid(uid_) != 0) return errno;
  return 0;
}

std::vector<std::string> entorno_servicio(const CuentaServicio& cuenta) {
  std::vector<std::string> env = {kPath};
  // The names are compared with their '=', so LANG=es matches while LANGUAGE=es does not.
  for (char** e = environ; e && *e; ++e)
    for (const char* v : {"LANG=", "LC_ALL=", "TZ="})
      if (std::strncmp(*e, v, std::strlen(v)) == 0) env.push_back(*e);
  if (!cuenta.nombre().empty()) {
    env.push_back("HOME=" + cuenta.home());
    env.push_back("USER=" + cuenta.nombre());
    env.push_back("LOGNAME=" + cuenta.nombre());
  }
  return env;
}

HostServicio::HostServicio(const std::string& carpeta, const std::string& nombre)
    : reg_(carpeta), nombre_(nombre) {}

HostServicio::~HostServicio() {
  cierra_socket();
  if (sfd_ >= 0) ::close(sfd_);
}

// Returns -1 without calling cambio when the lock or the record cannot be had. The record is read
// afresh each time, so changes made by other processes to other fields are kept.
int HostServicio::actualiza(const std::function<void(RegistroServicio&)>& cambio) {
  RegistroServicios::Bloqueo bloqueo(reg_);
  if (!bloqueo.ok()) return -1;
  RegistroServicio r;
  if (reg_.leer(nombre_, r) != 0) return -1;
  cambio(r);
  return reg_.escribir(r);
}

void HostServicio::cierra_socket() {
  if (sock_ >= 0) ::close(sock_);
  sock_ = -1;
  entrada_.vacia();
}

int HostServicio::lanza_servicio() {
  RegistroServicio r;
  if (reg_.leer(nombre_, r) != 0) return -1;
  std::vector<std::string> args = LineaComando::argumentos(r.linea_comando);
  if (args.empty()) {
    actualiza([](RegistroServicio& x) {
      x.estado = SERVICIO_DETENIDO;
      x.pid = 0;
      x.error_inicio = ENOENT;
    });
    return -1;
  }

  int sv[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv) != 0) return -1;
  // Both ends close on exec. A successful exec therefore gives the host an end of file with 0
  // bytes, while a failure before or in exec delivers one int holding errno.
  int aviso[2];  // reports a failed exec to the host
  if (::pipe2(aviso, O_CLOEXEC) != 0) {
    ::close(sv[0]);
    ::close(sv[1]);
    return -1;
  }

  // The service's account: the registered one (the local system: whoever
  // runs this host). Unknown, or another one than ours when we are not root:
  // the service is not started.
  CuentaServicio cuenta;
  const int error_cuenta = cuenta.resuelve(r.cuenta);
  if (error_cuenta != 0) {
    actualiza([error_cuenta](RegistroServicio& x) {
      x.estado = SERVICIO_DETENIDO;
      x.pid = 0;
      x.error_inicio = error_cuenta;
    });
    return -1;
  }

  // Everything the child needs is built before fork: a clean environment
  // (nothing of the caller's but the locale and the time zone), the
  // account's own variables and the ones of our protocol.
  std::vector<std::string> env_txt = entorno_servicio(cuenta);
  env_txt.push_back(std::string(kEnvServicio) + "=" + r.nombre);
  env_txt.push_back(std::string(kEnvCarpeta) + "=" + reg_.carpeta());
  env_txt.push_back(std::string(kEnvFd) + "=" + std::to_string(sv[1]));
  // These arrays point into the strings of env_txt and args, so neither vector may change between
  // here and exec.
  std::vector<char*> envp, argv;
  for (std::string& s : env_txt) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  for (std::string& s : args) argv.push_back(&s[0]);
  argv.push_back(nullptr);

  pid_t pid = ::fork();
  if (pid < 0) {
    int e = errno;
    ::close(sv[0]);
    ::close(sv[1]);
    ::close(aviso[0]);
    ::close(aviso[1]);
    errno = e;
    return -1;
  }
  if (pid == 0) {
    // Child: only async-signal-safe calls until exec.
    sigset_t vacio;
    // The signal mask survives exec. Without this reset the service would start with the host's
    // signals blocked, SIGTERM among them, and a stop request would stay pending.
    sigemptyset(&vacio);
    ::sigprocmask(SIG_SETMASK, &vacio, nullptr);
    ::signal(SIGPIPE, SIG_DFL);
    ::fcntl(sv[1], F_SETFD, 0);  // the service inherits its end of the socket
    int e = cuenta.adopta();
    if (e == 0) {
      ::execve(argv[0], argv.data(), envp.data());
      e = errno;
    }
    ssize_t w = ::write(aviso[1], &e, sizeof e);
    (void)w;
    ::_exit(127);
  }
  ::close(sv[1]);
  ::close(aviso[1]);
  int error_exec = 0;
  // Waits until the child has either exec'd or reported. The host's copy of the write end has to
  // be closed first, or the end of file would never come.
  ssize_t n;
  do {
    n = ::read(aviso[0], &error_exec, sizeof error_exec);
  } while (n < 0 && errno == EINTR);
  ::close(aviso[0]);
  if (n == static_cast<ssize_t>(sizeof error_exec)) {
    int st;
    ::waitpid(pid, &st, 0);
    ::close(sv[0]);
    actualiza([error_exec](RegistroServicio& x) {
      x.estado = SERVICIO_DETENIDO;
      x.pid = 0;
      x.codigo_salida = 0;
      x.error_inicio = error_exec;
    });
    return -1;
  }
  sock_ = sv[0];
  hijo_ = pid;
  // Cannot overwrite a state reported by the service: its "E" lines wait in the socket until the
  // poll loop reads them, after this function has returned.
  actualiza([pid](RegistroServicio& x) {
    x.estado = SERVICIO_INICIANDO;
    x.pid = pid;
    x.codigo_salida = 0;
    x.error_inicio = 0;
  });
  return 0;
}

void HostServicio::atiende_linea(const std::string& linea) {
  if (linea.compare(0, 5, "HOLA ") == 0) {
    escribe_linea(sock_, "OK\n");
    return;
  }
  int estado = 0, codigo = 0;
  if (std::sscanf(linea.c_str(), "E %d %d", &estado, &codigo) == 2 &&
      estado >= SERVICIO_DETENIDO && estado <= SERVICIO_EJECUTANDO) {
    actualiza([estado, codigo](RegistroServicio& x) {
      x.estado = estado;
      // The code sent along with any other state is ignored, so it does not replace the recorded
      // exit code.
      if (estado == SERVICIO_DETENIDO) x.codigo_salida = codigo;
    });
  }
}

void HostServicio::lee_socket() {
  // -1: the service closed its end.
  if (entrada_.lee(sock_, [this](const std::string& linea) { atiende_linea(linea); }) < 0) cierra_socket();
}

// pedido_stop_ is set first so that termino_hijo does not take the coming exit for a failure. With
// no process running, whether waiting for a restart or already gone, there is nothing to signal
// and the loop simply ends.
void HostServicio::pide_detener(int control) {
  pedido_stop_ = true;
  if (reinicio_pendiente_) {  // a pending restart is cancelled
    reinicio_pendiente_ = false;
    fin_ = true;
    return;
  }
  if (hijo_ <= 0) {
    fin_ = true;
    return;
  }
  char linea[32];
  std::snprintf(linea, sizeof linea, "T %d\n", control);
  // Written before the SIGTERM, so the line is already in the socket when the signal reaches the
  // service.
  escribe_linea(sock_, linea);
  ::kill(hijo_, SIGTERM);
  actualiza([](RegistroServicio& x) {
    // A service that has already reported itself stopped keeps that state while its process
    // finishes.
    if (x.estado != SERVICIO_DETENIDO) x.estado = SERVICIO_DETENIENDO;
  });
}

void HostServicio::atiende_senal(int senal) {
  if (senal == kSenalStop || senal == SIGINT) {
    pide_detener(CONTROL_STOP);
  } else if (senal == kSenalApagado) {
    pide_detener(CONTROL_SHUTDOWN);
  } else if (senal == kSenalInterrogar) {
    escribe_linea(sock_, "C 4\n");
  } else if (senal == kSenalReiniciarYa) {
    // Moves the due time to now; the loop then starts the service on its next pass. Without a
    // pending restart the signal has no effect.
    if (reinicio_pendiente_) reinicio_en_ = Reloj::now();
  } else if (senal == SIGCHLD) {
    int status;
    // WNOHANG keeps a SIGCHLD for a child that has not ended, such as a merely stopped one, from
    // blocking the loop.
    while (hijo_ > 0) {
      pid_t p = ::waitpid(hijo_, &status, WNOHANG);
      if (p == 0) break;
      if (p < 0 && errno == EINTR) continue;
      hijo_ = 0;
      if (p > 0) termino_hijo(status);
    }
  }
}

void HostServicio::termino_hijo(int status) {
  cierra_socket();
  // Death by a signal is recorded the shell's way: SIGKILL, number 9, gives 137.
  int codigo = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  // After a stop request no ending counts as a failure. Otherwise a signal or a nonzero status
  // does, and a clean exit with 0 does not.
  bool fallo = !pedido_stop_ && (!WIFEXITED(status) || codigo != 0);
  int retardo = -1;
  actualiza([&](RegistroServicio& x) {
    x.estado = SERVICIO_DETENIDO;
    x.pid = 0;
    x.codigo_salida = codigo;
    if (!fallo) return;
    long long ahora = ahora_ms();
    int reset = x.acciones.periodo_reset_s;
    // A long enough quiet time starts the count again. With a period of 60 s and the last failure
    // 75 s ago, 75000 >= 60000 clears fallos and this failure becomes the first. A negative period
    // never clears it.
    if (reset >= 0 && x.ultimo_fallo != 0 && ahora - x.ultimo_fallo >= reset * 1000LL) x.fallos = 0;
    x.fallos++;
    x.ultimo_fallo = ahora;
    // The n-th failure takes the n-th delay. With delays 1000 and 5000, the second failure waits
    // 5000 ms, and the third finds index 2 outside the list, so retardo stays -1 and the host
    // ends.
    size_t i = static_cast<size_t>(x.fallos - 1);
    if (!x.borrar && i < x.acciones.retardos_ms.size()) retardo = x.acciones.retardos_ms[i];
  });
  if (retardo >= 0) {
    reinicio_pendiente_ = true;
    reinicio_en_ = Reloj::now() + std::chrono::milliseconds(retardo);
  } else {
    fin_ = true;
  }
}

int HostServicio::ejecutar() {
  sigset_t s = senales_host();
  // Dispositions survive exec: a caller that ignored SIGCHLD or a stop signal
  // must not take them away from the host.
  for (int senal : {kSenalStop, kSenalApagado, kSenalInterrogar, kSenalReiniciarYa, SIGINT, SIGCHLD})
    ::signal(senal, SIG_DFL);
  ::sigprocmask(SIG_BLOCK, &s, nullptr);
  ::signal(SIGPIPE, SIG_IGN);
  sfd_ = ::signalfd(-1, &s, SFD_CLOEXEC | SFD_NONBLOCK);
  if (sfd_ < 0) return 1;

  {  // The controller recorded our pid before letting us go: make sure this
     // record is still ours.
    RegistroServicios::Bloqueo bloqueo(reg_);
    RegistroServicio r;
    // A record naming another pid belongs to another host, and running the service here would
    // start it twice.
    if (!bloqueo.ok() || reg_.leer(nombre_, r) != 0 || r.host_pid != ::getpid()) return 1;
  }

  if (lanza_servicio() != 0) fin_ = true;

  while (!fin_) {
    if (reinicio_pendiente_ && Reloj::now() >= reinicio_en_) {
      reinicio_pendiente_ = false;
      if (lanza_servicio() != 0) {
        fin_ = true;
        break;
      }
    }
    struct pollfd fds[2] = {{sfd_, POLLIN, 0}, {sock_, POLLIN, 0}};
    int espera = -1;
    if (reinicio_pendiente_) {
      auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(reinicio_en_ - Reloj::now())
                    .count();
      // The conversion to milliseconds cuts the fraction, so one is added: 250.7 ms left become a
      // wait of 251. Without it the loop would wake too early and spin until the time came.
      espera = ms < 0 ? 0 : static_cast<int>(ms) + 1;
    }
    // Without a socket only the signalfd is polled; during a restart delay the wait ends by
    // itself.
    int n = ::poll(fds, sock_ >= 0 ? 2 : 1, espera);
    if (n < 0 && errno != EINTR) break;
    if (n <= 0) continue;
    // The socket first: a "T" line written before a signal is read before it.
    if (sock_ >= 0 && (fds[1].revents & (POLLIN | POLLHUP | POLLERR))) lee_socket();
    if (fds[0].revents & POLLIN) {
      struct signalfd_siginfo info;
      // One wake-up may stand for several signals. The descriptor is non-blocking, so the reads
      // stop once the queue is empty.
      while (::read(sfd_, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
        atiende_senal(static_cast<int>(info.ssi_signo));
    }
  }

  // The service has ended for good: give up the record (or remove it when
  // it was marked for deletion).
  RegistroServicios::Bloqueo bloqueo(reg_);
  RegistroServicio r;
  // The lock is held from this check to the write, and the pid is compared again so that a record
  // taken over by another host is left alone.
  if (bloqueo.ok() && reg_.leer(nombre_, r) == 0 && r.host_pid == ::getpid()) {
    if (r.borrar) {
      reg_.eliminar(nombre_);
    } else {
      r.estado = SERVICIO_DETENIDO;
      r.pid = 0;
      r.host_pid = 0;
      r.host_inicio = 0;
      reg_.escribir(r);
    }
  }
  return 0;
}

}  // namespace ZEV
