/*
 * Runs the service entry on one thread while a watcher thread turns signals, manager messages and
 * a timer into calls. The calling thread connects, opens two pipes, installs the SIGTERM handler,
 * starts both threads and waits for the entry. It then reports the stop if needed, wakes and joins
 * the watcher, and only then closes the descriptors. The registered handler and a control that
 * arrived early are shared under mutex_.
 */
#include "platform/service/nucleo_dispatcher.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "platform/service/error_servicio.h"

namespace ZEV {

namespace {

// Write end of the self-pipe, read by the signal handler only.
volatile sig_atomic_t g_pipe_senal = -1;

extern "C" void al_recibir_sigterm(int) {
  // The signal can land between a failed call and its errno check, so the interrupted code must
  // find errno unchanged.
  int guardado = errno;
  int fd = g_pipe_senal;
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

}  // namespace

void NucleoDispatcher::entrega(int control) {
  ManejadorControl m;
  {
    std::lock_guard<std::mutex> l(mutex_);
    if (!manejador_) {
      // One slot is kept, so a later early control replaces an earlier one; an interrogate is
      // dropped and cannot displace a waiting stop.
      if (control != CONTROL_INTERROGATE) pendiente_ = control;
      return;
    }
    m = manejador_;
  }
  // Called on a copy with mutex_ released, because the handler may call back into methods that
  // lock it, such as registrar_handler.
  m(control);
}

void NucleoDispatcher::vigila() {
  using Reloj = std::chrono::steady_clock;
  const int periodo = periodo_ms();
  auto proximo = Reloj::now();
  for (;;) {
    int extra;
    {
      std::lock_guard<std::mutex> l(mutex_);
      extra = descriptor();
    }
    int espera = -1;
    if (periodo >= 0) {
      // With 400 ms left until proximo, poll waits at most 400; an overdue time becomes 0, since a
      // negative timeout would wait forever. The first pass is due at once.
      espera = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(proximo - Reloj::now()).count());
      if (espera < 0) espera = 0;
    }
    struct pollfd fds[3] = {{despertar_[0], POLLIN, 0}, {pipe_[0], POLLIN, 0}, {extra, POLLIN, 0}};
    int n = ::poll(fds, extra >= 0 ? 3 : 2, espera);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return;
    // Checked first: once the entry has ended, a SIGTERM still in the pipe is no longer delivered.
    if (fds[0].revents) return;
    // The manager may say what the next SIGTERM means before it signals:
    // its descriptor first.
    if (extra >= 0 && fds[2].revents) al_leer_descriptor();
    if (fds[1].revents & POLLIN) {
      char buf[64];
      // Draining merges several queued signals into one control; the loop ends because the read
      // end is non-blocking.
      while (::read(pipe_[0], buf, sizeof buf) > 0) {
      }
      entrega(control_sigterm());
    }
    if (periodo >= 0 && Reloj::now() >= proximo) {
      periodico();
      proximo = Reloj::now() + std::chrono::milliseconds(periodo);
    }
  }
}

int NucleoDispatcher::ejecutar_dispatcher(const std::string& nombre_entrada, const EntradaServicio& entrada) {
  {
    std::lock_guard<std::mutex> l(mutex_);
    if (activo_) return fija_error(ERR_SC_EN_EJECUCION, texto_error_sc(ERR_SC_EN_EJECUCION));
  }
  std::string nombre = nombre_entrada;
  if (conecta(nombre) != 0) return -1;
  // O_NONBLOCK also keeps the signal handler from blocking on a full pipe.
  if (::pipe2(pipe_, O_CLOEXEC | O_NONBLOCK) != 0 || ::pipe2(despertar_, O_CLOEXEC) != 0) {
    int e = errno;
    cierra_tuberias();
    return fija_error_sistema(e, "dispatcher");
  }
  {
    std::lock_guard<std::mutex> l(mutex_);
    activo_ = true;
    estado_ = SERVICIO_INICIANDO;
    pendiente_ = 0;
    manejador_ = nullptr;
  }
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
    // Holding entrada by reference is valid because this thread is joined before the function
    // returns.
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
    // Falls through to the common shutdown: if only the second thread failed to start, the watcher
    // is already running and must still be joined.
    resultado = fija_error_sistema(e.code().value(), "dispatcher");
  }
  if (servicio.joinable()) servicio.join();

  int final_estado;
  {
    std::lock_guard<std::mutex> l(mutex_);
    final_estado = estado_;
  }
  if (final_estado != SERVICIO_DETENIDO) informar_estado(SERVICIO_DETENIDO, 0);

  char c = 'F';
  ssize_t w = ::write(despertar_[1], &c, 1);
  (void)w;
  if (vigilante.joinable()) vigilante.join();
  ::sigaction(SIGTERM, &anterior, nullptr);
  g_pipe_senal = -1;
  cierra_tuberias();
  return resultado;
}

void NucleoDispatcher::cierra_tuberias() {
  std::lock_guard<std::mutex> l(mutex_);
  desconecta();
  cierra(pipe_[0]);
  cierra(pipe_[1]);
  cierra(despertar_[0]);
  cierra(despertar_[1]);
  activo_ = false;
  manejador_ = nullptr;
}

int NucleoDispatcher::registrar_handler(const std::string&, ManejadorControl manejador) {
  int pendiente;
  {
    std::lock_guard<std::mutex> l(mutex_);
    if (!activo_) return fija_error(ERR_SC_DISPATCHER, texto_error_sc(ERR_SC_DISPATCHER));
    manejador_ = std::move(manejador);
    pendiente = pendiente_;
    pendiente_ = 0;
  }
  // Runs on the registering thread, after the lock is released, since entrega takes mutex_ itself.
  if (pendiente != 0) entrega(pendiente);
  return 0;
}

}  // namespace ZEV
