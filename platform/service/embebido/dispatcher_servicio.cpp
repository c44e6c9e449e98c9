/*
 * Connects a service program to the host that started it, over a socket the program inherited.
 * conecta checks the descriptor named in the environment, exchanges HOLA and OK, and only then
 * publishes the socket under mutex_. After that al_leer_descriptor turns incoming lines into
 * controls, and informar_estado sends states back as "E" lines. When the host's end closes, the
 * socket is dropped and a stop is delivered.
 */
#include "platform/service/embebido/dispatcher_servicio.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/service/error_servicio.h"
#include "platform/service/embebido/protocolo_host.h"

namespace ZEV {

namespace {

// Loops because send may take only part of the text. MSG_NOSIGNAL makes a vanished host show up as
// -1 with errno set, where a SIGPIPE would end the service.
int envia(int fd, const char* texto) {
  size_t n = std::strlen(texto);
  while (n > 0) {
    ssize_t w = ::send(fd, texto, n, MSG_NOSIGNAL);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return -1;
    texto += w;
    n -= static_cast<size_t>(w);
  }
  return 0;
}

int error_dispatcher() { return fija_error(ERR_SC_DISPATCHER, texto_error_sc(ERR_SC_DISPATCHER)); }

}  // namespace

DispatcherServicio& DispatcherServicio::instancia() {
  static DispatcherServicio d;
  return d;
}

// Finds the socket the host left us and greets the host.
int DispatcherServicio::conecta(std::string& nombre_servicio) {
  const char* fd_txt = std::getenv(kEnvFd);
  const char* nombre = std::getenv(kEnvServicio);
  if (!fd_txt || !nombre || !*fd_txt || !*nombre) return error_dispatcher();
  char* fin = nullptr;
  long fd = std::strtol(fd_txt, &fin, 10);
  // The whole text must be a number, so "7x" is refused. Descriptors 0 to 2 are the standard
  // streams and cannot be the host's socket.
  if (*fin != '\0' || fd < 3 || fd > 65535) return error_dispatcher();
  struct stat st;
  if (::fstat(static_cast<int>(fd), &st) != 0 || !S_ISSOCK(st.st_mode)) return error_dispatcher();
  int s = static_cast<int>(fd);
  ::fcntl(s, F_SETFD, FD_CLOEXEC);  // not for the service's own children
  char hola[64];
  std::snprintf(hola, sizeof hola, "HOLA %d\n", static_cast<int>(::getpid()));
  if (envia(s, hola) != 0) return error_dispatcher();
  // The host answers "OK" at once; wait a little for it.
  std::string resp;
  // The reply may arrive in pieces, so they are gathered until a newline shows up; each wait lasts
  // at most 5 seconds.
  while (resp.find('\n') == std::string::npos) {
    struct pollfd p = {s, POLLIN, 0};
    int n = ::poll(&p, 1, 5000);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return error_dispatcher();
    char buf[64];
    ssize_t r = ::recv(s, buf, sizeof buf, 0);
    if (r <= 0) return error_dispatcher();
    resp.append(buf, static_cast<size_t>(r));
  }
  if (resp.compare(0, 3, "OK\n") != 0) return error_dispatcher();
  nombre_servicio = nombre;
  ::unsetenv(kEnvFd);
  ::unsetenv(kEnvServicio);
  // Members change only after the handshake has succeeded, so a failed attempt leaves the object
  // as it was.
  std::lock_guard<std::mutex> l(mutex_);
  sock_ = s;
  control_term_ = CONTROL_STOP;
  entrada_.vacia();
  return 0;
}

void DispatcherServicio::desconecta() {
  if (sock_ >= 0) ::close(sock_);
  sock_ = -1;
}

// Reading the meaning uses it up: after "T 5" the first call returns 5 and the next one
// CONTROL_STOP, so a SIGTERM sent without a "T" line counts as a plain stop.
int DispatcherServicio::control_sigterm() {
  int c = control_term_;
  control_term_ = CONTROL_STOP;
  return c;
}

void DispatcherServicio::al_leer_descriptor() {
  int s;
  {
    std::lock_guard<std::mutex> l(mutex_);
    s = sock_;
  }
  if (s < 0) return;
  const int leido = entrada_.lee(s, [this](const std::string& linea) {
    int c = 0;
    if (std::sscanf(linea.c_str(), "T %d", &c) == 1) control_term_ = c;
    else if (std::sscanf(linea.c_str(), "C %d", &c) == 1) entrega(c);
  });
  if (leido < 0) {
    // The host is gone: nothing supervises this service any more, so it stops.
    {
      std::lock_guard<std::mutex> l(mutex_);
      desconecta();
    }
    entrega(CONTROL_STOP);
  }
}

int DispatcherServicio::informar_estado(int estado, int codigo_salida) {
  if (estado < SERVICIO_DETENIDO || estado > SERVICIO_EJECUTANDO)
    return fija_error(EINVAL, "The parameter is incorrect.");
  // Held through the send, so that two reports cannot mix their bytes and al_leer_descriptor
  // cannot close the socket halfway.
  std::lock_guard<std::mutex> l(mutex_);
  if (!activo_) return fija_error(EBADF, "The handle is invalid.");
  // Recorded before the socket is checked, so the local state advances even when the host can no
  // longer be told.
  estado_ = estado;
  if (sock_ < 0) return fija_error(ERR_SC_DISPATCHER, texto_error_sc(ERR_SC_DISPATCHER));
  char linea[64];
  std::snprintf(linea, sizeof linea, "E %d %d\n", estado, codigo_salida);
  if (envia(sock_, linea) != 0) return fija_error_sistema(errno, "status report");
  return 0;
}

}  // namespace ZEV
