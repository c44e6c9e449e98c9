// What the service host and the service program's dispatcher agree on.
//
// The host starts the service program with an inherited stream socket whose
// descriptor number is in ZEVSCM_FD, its service name in ZEVSCM_SERVICE and the
// registry folder in ZEVSCM_DIR. Over the socket, one text line per message:
//   program -> host  "HOLA <pid>"           the dispatcher connects
//                    "E <state> <code>"     status report (EstadoServicio)
//   host -> program  "OK"                   reply to HOLA
//                    "T <control>"          the next SIGTERM carries this control
//                    "C <control>"          deliver this control now (interrogate)
// A stop or shut-down reaches the program as SIGTERM (after its "T" line).
//
// Controllers reach the host (whose pid is in the service record) by signals.
#pragma once

#include <errno.h>
#include <signal.h>
#include <sys/socket.h>

#include <cstddef>
#include <string>

namespace ZEV {

constexpr const char* kEnvServicio = "ZEVSCM_SERVICE";
constexpr const char* kEnvCarpeta = "ZEVSCM_DIR";
constexpr const char* kEnvFd = "ZEVSCM_FD";
// Overrides where the service host program (zevsc) is found.
constexpr const char* kEnvHost = "ZEVSCM_HOST";
// First argument of the service host mode of zevsc: zevsc __host NAME
constexpr const char* kModoHost = "__host";

constexpr int kSenalStop = SIGUSR1;         // stop the service
constexpr int kSenalApagado = SIGTERM;      // system shut-down
constexpr int kSenalInterrogar = SIGUSR2;   // interrogate the service
constexpr int kSenalReiniciarYa = SIGHUP;   // start now (skip a pending restart delay)

// The lines arriving on one end of the socket, read `Tramo` bytes at a time.
template <size_t Tramo>
class LineasProtocolo {
 public:
  // Takes what the socket holds, without waiting, and hands every complete
  // line to `atiende` (without its '\n'); a partial line longer than 4096
  // bytes is not our protocol and is dropped. 1 after a read, 0 when nothing
  // was there, -1 when the other end closed or the read failed.
  template <class F>
  int lee(int sock, F atiende) {
    char buf[Tramo];
    ssize_t n = ::recv(sock, buf, sizeof buf, MSG_DONTWAIT);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) return 0;
    if (n <= 0) return -1;
    pendiente_.append(buf, static_cast<size_t>(n));
    size_t p;
    while ((p = pendiente_.find('\n')) != std::string::npos) {
      std::string linea = pendiente_.substr(0, p);
      pendiente_.erase(0, p + 1);
      atiende(linea);
    }
    if (pendiente_.size() > 4096) pendiente_.clear();
    return 1;
  }
  void vacia() { pendiente_.clear(); }

 private:
  std::string pendiente_;
};

}  // namespace ZEV
