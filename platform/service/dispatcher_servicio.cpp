/*
 * Runs a service entry under a host process, exchanging text lines over an inherited socket.
 * ejecutar() greets the host, starts a watcher and the entry on their own threads, waits for the
 * entry to return, and then ends the watcher and closes the descriptors. Controls come from "C"
 * lines, from SIGTERM or from the loss of the host, and reach the handler through entrega(). One
 * that arrives before registrar_handler() is kept for it.
 */
#include "platform/service/dispatcher_servicio.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/service/error_servicio.h"
#include "platform/service/protocolo_host.h"

namespace ZEV {

namespace {

// Write end of the self-pipe, read by the signal handler only.
volatile sig_atomic_t g_pipe_senal = -1;

// write() is async-signal-safe; errno is put back because the interrupted code may be about to
// read it.
extern "C" void al_recibir_sigterm(int) {
  int guardado = errno;
  int fd = g_pipe_senal;
  if (fd >= 0) {
    char c = 'T';
    ssize_t w = ::write(fd, &c, 1);
    (void)w;
  }
  errno = guardado;
}

// send() may take part of the text, so the loop goes on from where it stopped. MSG_NOSIGNAL makes
// a closed peer an error return instead of a SIGPIPE.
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

void cierra(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

int error_dispatcher() { return fija_error(ERR_SC_DISPATCHER, texto_error_sc(ERR_SC_DISPATCHER)); }

}  // namespace

DispatcherServicio& DispatcherServicio::instancia() {
  static DispatcherServicio d;
  return d;
}

// Finds the socket the host left us and greets the host.
int DispatcherServicio::conecta() {
  const char* fd_txt = std::getenv(kEnvFd);
  const char* nombre = std::getenv(kEnvServicio);
  if (!fd_txt || !nombre || !*fd_txt || !*nombre) return error_dispatcher();
  char* fin = nullptr;
  long fd = std::strtol(fd_txt, &fin, 10);
  // Numbers 0 to 2 are the standard streams. The fstat() below also refuses a number that is
  // closed or is not a socket.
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
  while (resp.find('\n') == std::string::npos) {
    struct pollfd p = {s, POLLIN, 0};
    // The five seconds apply to each wait, so a reply that comes in pieces can take longer in all.
    int n = ::poll(&p, 1, 5000);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return error_dispatcher();
    char buf[64];
    ssize_t r = ::recv(s, buf, sizeof buf, 0);
    if (r <= 0) return error_dispatcher();
    resp.append(buf, static_cast<size_t>(r));
  }
  if (resp.compare(0, 3, "OK\n") != 0) return error_dispatcher();
  ::unsetenv(kEnvFd);
  ::unsetenv(kEnvServicio);
  sock_ = s;
  return 0;
}

void DispatcherServicio::entrega(int control) {
  ManejadorControl m;
  {
    std::lock_guard<std::mutex> l(mutex_);
    if (!manejador_) {
      // One control is kept, the latest; an interrogate is dropped and does not overwrite a
      // waiting stop.
      if (control != CONTROL_INTERROGATE) pendiente_ = control;
      return;
    }
    m = manejador_;
  }
  // Called on a copy and outside the lock: a handler that calls informar_estado() would otherwise
  // block on the mutex its own thread holds.
  m(control);
}

void DispatcherServicio::lee_socket(int& control_term) {
  char buf[256];
  ssize_t n = ::recv(sock_, buf, sizeof buf, MSG_DONTWAIT);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n <= 0) {
    // The host is gone: nothing supervises this service any more, so it stops.
    {
      std::lock_guard<std::mutex> l(mutex_);
      // Closed under the mutex so that informar_estado() on another thread sees either an open
      // socket or -1, never a descriptor closed in the middle of a send.
      cierra(sock_);
    }
    entrega(CONTROL_STOP);
    return;
  }
  entrada_.append(buf, static_cast<size_t>(n));
  size_t p;
  // A read may hold several lines or part of one. With "T 5\nC", control_term becomes 5 and "C"
  // waits in entrada_ for the rest.
  while ((p = entrada_.find('\n')) != std::string::npos) {
    std::string linea = entrada_.substr(0, p);
    entrada_.erase(0, p + 1);
    int c = 0;
    if (std::sscanf(linea.c_str(), "T %d", &c) == 1) control_term = c;
    else if (std::sscanf(linea.c_str(), "C %d", &c) == 1) entrega(c);
  }
  // What is left has no line break, so this bounds an endless line.
  if (entrada_.size() > 4096) entrada_.clear();
}

void DispatcherServicio::vigila() {
  int control_term = CONTROL_STOP;
  for (;;) {
    int s;
    {
      std::lock_guard<std::mutex> l(mutex_);
      s = sock_;
    }
    struct pollfd fds[3] = {{despertar_[0], POLLIN, 0}, {pipe_[0], POLLIN, 0}, {s, POLLIN, 0}};
    // Without a socket the third entry is left out, and the watcher goes on serving SIGTERM.
    int n = ::poll(fds, s >= 0 ? 3 : 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    if (fds[0].revents) return;
    // The host writes its "T" line before it signals: read the socket first.
    if (s >= 0 && fds[2].revents) lee_socket(control_term);
    if (fds[1].revents & POLLIN) {
      char buf[64];
      // The pipe is non-blocking, so the loop ends once it is empty; several signals waiting
      // together give one delivery.
      while (::read(pipe_[0], buf, sizeof buf) > 0) {
      }
      entrega(control_term);
      // A "T" code serves one signal; a later SIGTERM without a new line means stop.
      control_term = CONTROL_STOP;
    }
  }
}

int DispatcherServicio::ejecutar(const std::string& nombre_entrada, const EntradaServicio& entrada) {
  {
    std::lock_guard<std::mutex> l(mutex_);
    if (activo_) return fija_error(ERR_SC_EN_EJECUCION, texto_error_sc(ERR_SC_EN_EJECUCION));
  }
  // Read before conecta(), which removes the variable from the environment.
  std::string nombre = std::getenv(kEnvServicio) ? std::getenv(kEnvServicio) : nombre_entrada;
  if (conecta() != 0) return -1;
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(despertar_, O_CLOEXEC) != 0) {
    // Saved first, since the closes in desconecta() may change errno.
    int e = errno;
    desconecta();
    return fija_error_sistema(e, "dispatcher");
  }
  {
    std::lock_guard<std::mutex> l(mutex_);
    activo_ = true;
    nombre_ = nombre;
    estado_ = SERVICIO_INICIANDO;
    pendiente_ = 0;
    manejador_ = nullptr;
    entrada_.clear();
  }
  // The pipe is published before the signal handler is installed, so the first SIGTERM already has
  // somewhere to go.
  g_pipe_senal = pipe_[1];
  struct sigaction sa, anterior;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = al_recibir_sigterm;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, &anterior);

  int resultado = 0;
  std::thread vigilante;
  std::thread servicio;
  try {
    vigilante = std::thread([this] { vigila(); });
    // entrada is captured by reference, which holds because this function joins the thread before
    // it returns. The name is copied into a writable buffer with a NUL, as argv needs.
    servicio = std::thread([&entrada, nombre] {
      std::vector<char> arg0(nombre.begin(), nombre.end());
      arg0.push_back('\0');
      char* argv[2] = {arg0.data(), nullptr};
      try {
        entrada(1, argv);
      } catch (...) {
        // An exception must not leave the entry's thread.
      }
    });
  } catch (const std::system_error& e) {
    resultado = fija_error_sistema(e.code().value(), "dispatcher");
  }
  // Not joinable when thread creation failed; the watcher may still be running then and is ended
  // below in the same way.
  if (servicio.joinable()) servicio.join();

  int final_estado;
  {
    std::lock_guard<std::mutex> l(mutex_);
    final_estado = estado_;
  }
  // Covers an entry that returned or threw without reporting its stop. It must come before
  // desconecta(), which closes the socket.
  if (final_estado != SERVICIO_DETENIDO) informar_estado(SERVICIO_DETENIDO, 0);

  char c = 'F';
  ssize_t w = ::write(despertar_[1], &c, 1);
  (void)w;
  if (vigilante.joinable()) vigilante.join();
  ::sigaction(SIGTERM, &anterior, nullptr);
  // Cleared after SIGTERM has its former action back and before the pipe is closed, so a late
  // signal cannot write to a closed or reused descriptor.
  g_pipe_senal = -1;
  desconecta();
  return resultado;
}

void DispatcherServicio::desconecta() {
  std::lock_guard<std::mutex> l(mutex_);
  cierra(sock_);
  cierra(pipe_[0]);
  cierra(pipe_[1]);
  cierra(despertar_[0]);
  cierra(despertar_[1]);
  activo_ = false;
  manejador_ = nullptr;
}

int DispatcherServicio::registrar_handler(const std::string& nombre, ManejadorControl manejador) {
  int pendiente;
  {
    std::lock_guard<std::mutex> l(mutex_);
    if (!activo_) return error_dispatcher();
    // Setting the handler and taking the pending control under one lock leaves no gap: a control
    // either was stored before or finds the handler.
    manejador_ = std::move(manejador);
    pendiente = pendiente_;
    pendiente_ = 0;
  }
  // Runs on the registering thread, before registrar_handler() returns.
  if (pendiente != 0) entrega(pendiente);
  return 0;
}

int DispatcherServicio::informar_estado(int estado, int codigo_salida) {
  if (estado < SERVICIO_DETENIDO || estado > SERVICIO_EJECUTANDO)
    return fija_error(EINVAL, "The parameter is incorrect.");
  std::lock_guard<std::mutex> l(mutex_);
  if (!activo_) return fija_error(EBADF, "The handle is invalid.");
  // Recorded even when the socket is gone, because ejecutar() reads it at the end.
  estado_ = estado;
  if (sock_ < 0) return fija_error(ERR_SC_DISPATCHER, texto_error_sc(ERR_SC_DISPATCHER));
  char linea[64];
  std::snprintf(linea, sizeof linea, "E %d %d\n", estado, codigo_salida);
  // Sent with the lock held, so lines from different threads do not mix.
  if (envia(sock_, linea) != 0) return fija_error_sistema(errno, "status report");
  return 0;
}

}  // namespace ZEV
