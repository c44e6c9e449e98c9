/*
 * Runs a service entry under systemd, turning its state reports into sd_notify() messages and
 * SIGTERM into a stop control. ejecutar() opens the pipes, starts a watcher and the entry on
 * separate threads, and cleans up once the entry has returned. The watcher delivers the stop and
 * refreshes the status text while the service is running. The mutex is released before the handler
 * or the status source is called, so both may call back into this object.
 */
#include "platform/service/dispatcher_systemd.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <systemd/sd-daemon.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/service/error_servicio.h"

namespace ZEV {

namespace {

volatile sig_atomic_t g_pipe_term = -1;

// Keeps to a write(), which is async-signal-safe, and restores errno for the code it interrupted.
extern "C" void al_recibir_sigterm_systemd(int) {
  int guardado = errno;
  int fd = g_pipe_term;
  if (fd >= 0) {
    char c = 'T';
    ssize_t w = ::write(fd, &c, 1);
    (void)w;
  }
  errno = guardado;
}

void cierra(int& fd) {
  if (fd >= 0) ::close(fd);
  fd = -1;
}

// One line, printable: what `systemctl status` shows after "Status:".
std::string una_linea(const std::string& s) {
  std::string r;
  // A line break would start a new assignment in the sd_notify() message, so control bytes below
  // 0x20 become spaces.
  for (char c : s) r += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
  if (r.size() > 200) r.resize(200);
  return r;
}

int error_dispatcher() { return fija_error(ERR_SC_DISPATCHER, texto_error_sc(ERR_SC_DISPATCHER)); }

}  // namespace

DispatcherSystemd& DispatcherSystemd::instancia() {
  static DispatcherSystemd d;
  return d;
}

void DispatcherSystemd::entrega(int control) {
  ManejadorControl m;
  {
    std::lock_guard<std::mutex> l(mutex_);
    if (!manejador_) {
      // A later control replaces the one waiting; interrogate is not kept.
      if (control != CONTROL_INTERROGATE) pendiente_ = control;
      return;
    }
    m = manejador_;
  }
  m(control);
}

void DispatcherSystemd::actualiza_texto() {
  FuenteEstado f;
  {
    std::lock_guard<std::mutex> l(mutex_);
    // Before and after the running state the source is not asked, so its text cannot replace the
    // one sent with the stopped report.
    if (estado_ != SERVICIO_EJECUTANDO) return;
    f = fuente_;
  }
  if (!f) return;
  std::string texto;
  try {
    texto = una_linea(f());
  } catch (...) {
    return;  // no exception leaves the watcher
  }
  // ultimo_texto_ starts empty, so an empty first text sends nothing.
  if (texto == ultimo_texto_) return;
  ultimo_texto_ = texto;
  std::string msg = "STATUS=" + texto;
  // The 0 leaves NOTIFY_SOCKET in the environment, which later calls need.
  sd_notify(0, msg.c_str());
}

void DispatcherSystemd::vigila() {
  using reloj = std::chrono::steady_clock;
  // Due at once, so the first pass does not wait.
  auto proximo = reloj::now();
  for (;;) {
    int espera = static_cast<int>(
        std::chrono::duration_cast<std::chrono::milliseconds>(proximo - reloj::now()).count());
    // poll() takes a negative timeout as endless. If the refresh is 400 ms away it waits up to
    // 400; if it is 30 ms late, -30 becomes 0.
    if (espera < 0) espera = 0;
    struct pollfd fds[2] = {{despertar_[0], POLLIN, 0}, {pipe_[0], POLLIN, 0}};
    int n = ::poll(fds, 2, espera);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    if (fds[0].revents) return;
    if (fds[1].revents & POLLIN) {
      char buf[64];
      // Drains the non-blocking pipe, so signals that piled up give one stop.
      while (::read(pipe_[0], buf, sizeof buf) > 0) {
      }
      entrega(CONTROL_STOP);
    }
    // A wake-up by SIGTERM before the second is over leaves the refresh time as it was.
    if (reloj::now() >= proximo) {
      // At most one STATUS= a second.
      actualiza_texto();
      proximo = reloj::now() + std::chrono::seconds(1);
    }
  }
}

int DispatcherSystemd::ejecutar(const std::string& nombre_entrada, const EntradaServicio& entrada) {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  if (!socket || !*socket) return error_dispatcher();
  {
    std::lock_guard<std::mutex> l(mutex_);
    if (activo_) return fija_error(ERR_SC_EN_EJECUCION, texto_error_sc(ERR_SC_EN_EJECUCION));
    // activo_ is set after both pipes exist, so a failure here leaves the object inactive and
    // ready for another try. cierra() skips a pipe that was not opened.
    if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(despertar_, O_CLOEXEC) != 0) {
      int e = errno;
      cierra(pipe_[0]);
      cierra(pipe_[1]);
      return fija_error_sistema(e, "dispatcher");
    }
    activo_ = true;
    estado_ = SERVICIO_INICIANDO;
    pendiente_ = 0;
    manejador_ = nullptr;
    ultimo_texto_.clear();
  }
  // Must precede sigaction(), or an early SIGTERM would find no pipe and be lost.
  g_pipe_term = pipe_[1];
  struct sigaction sa, anterior;
  std::memset(&sa, 0, sizeof sa);
  sa.sa_handler = al_recibir_sigterm_systemd;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  ::sigaction(SIGTERM, &sa, &anterior);

  int resultado = 0;
  std::thread vigilante;
  std::thread servicio;
  try {
    vigilante = std::thread([this] { vigila(); });
    // The reference to entrada stays valid because the thread is joined below; the name is
    // captured by value.
    servicio = std::thread([&entrada, nombre_entrada] {
      std::vector<char> arg0(nombre_entrada.begin(), nombre_entrada.end());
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
  if (servicio.joinable()) servicio.join();

  char c = 'F';
  ssize_t w = ::write(despertar_[1], &c, 1);
  (void)w;
  // The watcher has to end before the pipes it polls are closed. A thread still joinable at its
  // destruction would also terminate the process.
  if (vigilante.joinable()) vigilante.join();
  ::sigaction(SIGTERM, &anterior, nullptr);
  g_pipe_term = -1;
  cierra_tuberias();
  return resultado;
}

void DispatcherSystemd::cierra_tuberias() {
  std::lock_guard<std::mutex> l(mutex_);
  cierra(pipe_[0]);
  cierra(pipe_[1]);
  cierra(despertar_[0]);
  cierra(despertar_[1]);
  activo_ = false;
  manejador_ = nullptr;
  // The source is dropped with the run, so another ejecutar() needs it set again; one set before
  // ejecutar() is kept, as the start does not clear it.
  fuente_ = nullptr;
}

int DispatcherSystemd::registrar_handler(const std::string&, ManejadorControl manejador) {
  int pendiente;
  {
    std::lock_guard<std::mutex> l(mutex_);
    if (!activo_) return error_dispatcher();
    manejador_ = std::move(manejador);
    // Taken under the same lock that sets the handler, so an early stop is delivered once and not
    // lost.
    pendiente = pendiente_;
    pendiente_ = 0;
  }
  if (pendiente != 0) entrega(pendiente);
  return 0;
}

void DispatcherSystemd::fija_fuente_estado(FuenteEstado fuente) {
  std::lock_guard<std::mutex> l(mutex_);
  fuente_ = std::move(fuente);
}

int DispatcherSystemd::informar_estado(int estado, int codigo_salida) {
  if (estado < SERVICIO_DETENIDO || estado > SERVICIO_EJECUTANDO)
    return fija_error(EINVAL, "The parameter is incorrect.");
  std::string msg;
  {
    std::lock_guard<std::mutex> l(mutex_);
    if (!activo_) return fija_error(EBADF, "The handle is invalid.");
    // A repeated state sends nothing. ejecutar() already set the starting state, so a first report
    // of it ends here.
    if (estado == estado_) return 0;
    estado_ = estado;
  }
  switch (estado) {
    case SERVICIO_EJECUTANDO: msg = "READY=1"; break;
    case SERVICIO_DETENIENDO: msg = "STOPPING=1"; break;
    case SERVICIO_DETENIDO:
      msg = "STOPPING=1\nSTATUS=Detenido (codigo " + std::to_string(codigo_salida) + ")";
      break;
    default: return 0;  // start pending: systemd knows until READY=1
  }
  int r = sd_notify(0, msg.c_str());
  // sd_notify() returns a negative errno, hence the sign change; 0, meaning no notify socket,
  // counts as success.
  if (r < 0) return fija_error_sistema(-r, "sd_notify");
  return 0;
}

}  // namespace ZEV
