// Diario - what the agent tells systemd's journal when systemd runs it.
//
// Two parts:
//  - standard error: when it is the journal's stream (JOURNAL_STREAM names
//    the device and inode fd 2 is open on, see sd-daemon(3)), every line the
//    program writes there keeps its text and gets the "<7>" prefix (debug),
//    so `journalctl -p info` leaves the start-up and closing diagnostics out;
//  - events of the agent's own, sent with sd_journal_send() and structured
//    fields ZEV_CONEXION=, ZEV_HOST=, ZEV_PUERTO=: the log's error lines at
//    err, and the lifecycle (start, wait for the window, listening, host link
//    up and down, client sessions, stop) at notice or info.
//
// Both only under systemd: events need INVOCATION_ID and NOTIFY_SOCKET (a
// unit's main process) and a service run (not -d); ZEV_DIARIO=0 turns both
// parts off. The instance's log file is never touched here.
#pragma once

#include <syslog.h>

#include <cstddef>
#include <string>

namespace Diario {

// ---- decisions (pure) -------------------------------------------------------
// True when `journal_stream` ("DEVICE:INODE", decimal) names the file open on `fd`.
bool es_flujo_del_diario(const char* journal_stream, int fd);
// True unless `valor` (ZEV_DIARIO) is "0", "no", "off" or "false".
bool permitido(const char* valor);
// Whether events are sent: a service run (not console) of a unit's main
// process (INVOCATION_ID and NOTIFY_SOCKET set), not turned off.
bool eventos_posibles(const char* zev_diario, const char* invocation_id, const char* notify_socket, bool consola);
// Whether a line of the log's level 0 is an error worth the journal's err.
bool es_error(const char* texto, size_t largo);

// Adds "<7>" at the start of every line of the text written to standard
// error, across writes (a line may come in several pieces).
class PrefijoLineas {
 public:
  std::string aplica(const char* datos, size_t n);

 private:
  bool al_inicio_ = true;
};

// ---- the process --------------------------------------------------------------
// First thing in the program: when standard error is the journal's stream and
// ZEV_DIARIO allows it, the stream `stderr` is replaced by one that prefixes
// each line and writes to fd 2. True when it did.
bool prepara_stderr();
// Turns the events on when eventos_posibles() says so for this environment.
void activa(bool consola);
bool activo();

// ---- events -------------------------------------------------------------------
// One event: MESSAGE=`texto`, PRIORITY=`prioridad` (syslog's LOG_*), and
// the structured fields given (conexion > 0, host non-empty, puerto > 0).
void evento(int prioridad, const std::string& texto, int conexion = 0, const std::string& host = std::string(),
            int puerto = 0);
// The log's level-0 line hook: errors (es_error) go at err.
void linea_nivel0(const char* texto, size_t largo);

}  // namespace Diario
