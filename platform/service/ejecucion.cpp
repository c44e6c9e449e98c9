/*
 * Runs a program without a shell and collects its output, error text and exit status within a time
 * limit. The path and arguments are prepared before fork(), so the child just sets up its signal
 * mask and descriptors and calls execv(). Pipes carry the two streams, and another carries the
 * errno of a failed exec. The parent reads until both streams close, reaps the child, and then
 * checks for exec failure, timeout and wait failure before it reports a status.
 */
#include "platform/service/ejecucion.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>

namespace ZEV {

namespace {

// Owns one descriptor and closes it on each way out of a function; copying is barred because two
// owners would close the same number twice.
struct Descriptor {
  int fd = -1;
  Descriptor() = default;
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;
  ~Descriptor() { cierra(); }
  void cierra() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

struct Tuberia {
  Descriptor lectura, escritura;
  bool abre() {
    int p[2];
    // Close-on-exec keeps the pipes out of the new program; the copies dup2() makes on 0 to 2 lack
    // the flag and stay open.
    if (::pipe2(p, O_CLOEXEC) != 0) return false;
    lectura.fd = p[0];
    escritura.fd = p[1];
    return true;
  }
};

// 0, or the errno of waitpid.
int reaps(pid_t pid, int& st) {
  for (;;) {
    if (::waitpid(pid, &st, 0) >= 0) return 0;
    if (errno != EINTR) return errno;
  }
}

}  // namespace

std::string busca_en_path(const std::string& programa) {
  if (programa.empty()) return std::string();
  // Returned untested; a bad path shows up later as the exec errno.
  if (programa.find('/') != std::string::npos) return programa;
  const char* path = std::getenv("PATH");
  std::string lista = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
  size_t ini = 0;
  // The <= visits an empty last element: for "/bin:" the second turn starts at 5, the size, and
  // gives ".".
  while (ini <= lista.size()) {
    size_t fin = lista.find(':', ini);
    if (fin == std::string::npos) fin = lista.size();
    std::string dir = lista.substr(ini, fin - ini);
    if (dir.empty()) dir = ".";
    std::string ruta = dir + "/" + programa;
    if (::access(ruta.c_str(), X_OK) == 0) return ruta;
    ini = fin + 1;
  }
  return std::string();
}

int ejecuta_programa(const std::vector<std::string>& argv, int limite_ms, ResultadoEjecucion& r) {
  r = ResultadoEjecucion();
  std::string programa = argv.empty() ? std::string() : busca_en_path(argv[0]);
  if (programa.empty()) {
    r.error_inicio = ENOENT;
    return -1;
  }
  // execv() wants writable strings, and args points into this copy, so it must not change after
  // the loop.
  std::vector<std::string> copia(argv);
  std::vector<char*> args;
  for (std::string& s : copia) args.push_back(&s[0]);
  args.push_back(nullptr);

  Tuberia out, err, aviso;  // aviso: the exec errno from the child
  Descriptor nulo;
  nulo.fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  if (nulo.fd < 0 || !out.abre() || !err.abre() || !aviso.abre()) {
    r.error_inicio = errno;
    return -1;
  }
  pid_t pid = ::fork();
  if (pid < 0) {
    r.error_inicio = errno;
    return -1;
  }
  if (pid == 0) {
    // Only async-signal-safe calls from here on.
    sigset_t vacio;
    // The signal mask survives exec, so signals blocked in the caller would stay blocked in the
    // program.
    sigemptyset(&vacio);
    ::sigprocmask(SIG_SETMASK, &vacio, nullptr);
    ::dup2(nulo.fd, 0);
    ::dup2(out.escritura.fd, 1);
    ::dup2(err.escritura.fd, 2);
    ::execv(programa.c_str(), args.data());
    int e = errno;
    ssize_t w = ::write(aviso.escritura.fd, &e, sizeof e);
    (void)w;
    ::_exit(127);
  }
  // The parent's write ends must go, or its reads would never see end of file, not even on aviso
  // after a successful exec.
  out.escritura.cierra();
  err.escritura.cierra();
  aviso.escritura.cierra();

  // One deadline on the steady clock covers both the reading and the wait for exit, and clock
  // changes do not move it.
  const auto limite = std::chrono::steady_clock::now() + std::chrono::milliseconds(limite_ms);
  Descriptor* abiertos[2] = {&out.lectura, &err.lectura};
  std::string* destino[2] = {&r.salida, &r.error};
  while (out.lectura.fd >= 0 || err.lectura.fd >= 0) {
    auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - std::chrono::steady_clock::now()).count();
    if (resta <= 0) {
      r.vencido = true;
      break;
    }
    struct pollfd p[2];
    // poll() ignores an entry whose descriptor is -1, so a closed stream needs no special case.
    for (int i = 0; i < 2; ++i) p[i] = {abiertos[i]->fd, POLLIN, 0};
    int n = ::poll(p, 2, static_cast<int>(resta));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) break;
    for (int i = 0; i < 2; ++i) {
      // A hang-up is read as well: data may remain, and the read that returns 0 closes the stream.
      if (abiertos[i]->fd < 0 || !(p[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      char buf[4096];
      ssize_t leidos = ::read(abiertos[i]->fd, buf, sizeof buf);
      if (leidos < 0 && errno == EINTR) continue;
      if (leidos <= 0) {
        abiertos[i]->cierra();
        continue;
      }
      // Past 1 MiB the output is still read but dropped, so the program does not block on a full
      // pipe. The test precedes the append, so a string can reach 1048575 + 4096 = 1052671 bytes.
      if (destino[i]->size() < (1u << 20)) destino[i]->append(buf, static_cast<size_t>(leidos));
    }
  }
  // Both streams closed: the program is ending (or a child of it keeps them).
  int st = 0;
  // The program's status is known only from waitpid: when it fails (ECHILD
  // when the caller has SIGCHLD ignored and the kernel reaped the child) the
  // run counts as failed, never as a status 0.
  int error_espera = 0;
  // A program can close its streams and keep running, so its exit is checked about every 2 ms up
  // to the deadline.
  for (;;) {
    pid_t w = ::waitpid(pid, &st, WNOHANG);
    if (w == pid) break;
    if (w < 0 && errno != EINTR) {
      error_espera = errno;
      break;
    }
    if (r.vencido || std::chrono::steady_clock::now() >= limite) {
      r.vencido = true;
      ::kill(pid, SIGKILL);
      // The blocking wait after SIGKILL leaves no zombie.
      reaps(pid, st);
      break;
    }
    ::usleep(2000);
  }
  int e = 0;
  // A successful exec closes the write end and this reads 0 bytes; a full int means execv()
  // failed. It is checked first because the child's 127 would otherwise look like the program's
  // own status.
  if (::read(aviso.lectura.fd, &e, sizeof e) == static_cast<ssize_t>(sizeof e) && e != 0) {
    r.error_inicio = e;
    return -1;
  }
  if (r.vencido) return -1;
  if (error_espera != 0) {
    r.error_inicio = error_espera;
    return -1;
  }
  // A program ended by a signal gives estado -1, though the call itself returns 0.
  r.estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return 0;
}

}  // namespace ZEV
