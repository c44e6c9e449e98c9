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

#include <signal.h>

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

}  // namespace ZEV
