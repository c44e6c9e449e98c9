// QOR::ControlConsola: self-pipe signal handling with a watcher thread.
#include "libqor/service/control_consola.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

#include "platform/service/service_control.h"

namespace QOR {

namespace {
// Write end of the pipe of the active object; read by the signal handler.
volatile sig_atomic_t g_escritura = -1;
constexpr char kSenal = 's';
constexpr char kFin = 'f';
}  // namespace

void ControlConsola::al_recibir(int) {
  int err = errno;
  int fd = g_escritura;
  if (fd >= 0) {
    ssize_t r = ::write(fd, &kSenal, 1);
    (void)r;  // a full pipe already holds a pending stop
  }
  errno = err;
}

ControlConsola::ControlConsola(std::function<void(int)> manejador) : manejador_(std::move(manejador)) {
  if (::pipe2(tubo_, O_CLOEXEC) != 0) return;
  ::fcntl(tubo_[1], F_SETFL, O_NONBLOCK);
  try {
    vigilante_ = std::thread([this] { vigila(); });
  } catch (...) {
    ::close(tubo_[0]);
    ::close(tubo_[1]);
    tubo_[0] = tubo_[1] = -1;
    return;
  }
  g_escritura = tubo_[1];
  struct sigaction sa = {};
  sa.sa_handler = &ControlConsola::al_recibir;
  sigemptyset(&sa.sa_mask);
  sa.sa_flags = SA_RESTART;
  for (int i = 0; i < 4; ++i) ::sigaction(kSenales[i], &sa, &anteriores_[i]);
  activo_ = true;
}

ControlConsola::~ControlConsola() {
  if (tubo_[1] < 0) return;
  if (activo_)
    for (int i = 0; i < 4; ++i) ::sigaction(kSenales[i], &anteriores_[i], nullptr);
  g_escritura = -1;
  // The end marker is written blocking-safe: the pipe is drained by the watcher.
  ::fcntl(tubo_[1], F_SETFL, 0);
  ssize_t r = ::write(tubo_[1], &kFin, 1);
  (void)r;
  if (vigilante_.joinable()) vigilante_.join();
  ::close(tubo_[0]);
  ::close(tubo_[1]);
}

void ControlConsola::vigila() {
  char c;
  while (true) {
    ssize_t n = ::read(tubo_[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == kFin) return;
    try {
      manejador_(ZEV::CONTROL_STOP);
    } catch (...) {
      // nothing may leave the watcher thread
    }
  }
}

}  // namespace QOR
