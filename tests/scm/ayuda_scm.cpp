#include "scm/ayuda_scm.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

extern char** environ;

namespace scm_prueba {

CarpetaTemporal::CarpetaTemporal() {
  char plantilla[] = "/tmp/zevscm-test-XXXXXX";
  const char* r = ::mkdtemp(plantilla);
  ruta_ = r ? r : "";
  ::setenv("ZEVSCM_DIR", ruta_.c_str(), 1);
}

CarpetaTemporal::~CarpetaTemporal() {
  std::error_code ec;
  if (!ruta_.empty()) std::filesystem::remove_all(ruta_, ec);
}

Resultado ejecuta(const std::vector<std::string>& argv) {
  Resultado res;
  int out[2], err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return res;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return res;
  }
  std::vector<std::string> copia(argv);
  std::vector<char*> args;
  for (std::string& s : copia) args.push_back(&s[0]);
  args.push_back(nullptr);
  pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(err[1], 2);
    ::execve(args[0], args.data(), environ);
    ::_exit(126);
  }
  ::close(out[1]);
  ::close(err[1]);
  struct pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
  int abiertos = 2;
  while (abiertos > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !fds[i].revents) continue;
      char buf[4096];
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n <= 0) {
        ::close(fds[i].fd);
        fds[i].fd = -1;
        --abiertos;
      } else {
        (i == 0 ? res.salida : res.error).append(buf, static_cast<size_t>(n));
      }
    }
  }
  int st = 0;
  while (::waitpid(pid, &st, 0) < 0 && errno == EINTR) {
  }
  res.estado = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
  return res;
}

std::vector<std::string> lineas(const std::string& archivo) {
  std::vector<std::string> r;
  std::ifstream f(archivo);
  std::string l;
  while (std::getline(f, l)) r.push_back(l);
  return r;
}

int cuenta_prefijo(const std::vector<std::string>& lineas, const std::string& prefijo) {
  int n = 0;
  for (const std::string& l : lineas)
    if (l.compare(0, prefijo.size(), prefijo) == 0) ++n;
  return n;
}

}  // namespace scm_prueba
