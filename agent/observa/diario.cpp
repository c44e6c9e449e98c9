/*
 * Feeds the systemd journal by two independent routes. prepara_stderr swaps the process's stderr
 * for a stream that puts a priority prefix on each line, provided descriptor 2 really is the
 * journal's. evento sends structured entries, and linea_nivel0 turns error lines into such
 * entries; both stay silent until activa has found the conditions met. ZEV_DIARIO can switch off
 * both routes.
 */
#include "agent/observa/diario.h"

#include <sys/stat.h>
#include <systemd/sd-journal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>

namespace Diario {

namespace {

std::atomic<bool> activos{false};

// Writes all of `texto` to fd 2 (a signal may cut a write short).
void escribe_todo(const std::string& texto) {
  const char* p = texto.data();
  size_t resta = texto.size();
  while (resta > 0) {
    const ssize_t w = ::write(STDERR_FILENO, p, resta);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return;
    p += w;
    resta -= static_cast<size_t>(w);
  }
}

// The stream behind the new `stderr`: the prefixer's state lives here; the
// stream's own lock serialises the writes.
ssize_t escribe_con_prefijo(void* cookie, const char* datos, size_t n) {
  escribe_todo(static_cast<PrefijoLineas*>(cookie)->aplica(datos, n));
  // Counts the caller's bytes, not the longer prefixed text: a whole 10-byte line goes out as 13
  // bytes and still returns 10, as stdio expects.
  return static_cast<ssize_t>(n);
}

bool contiene(const char* texto, size_t largo, const char* palabra) {
  const size_t p = std::strlen(palabra);
  for (size_t i = 0; i + p <= largo; ++i)
    if (strncasecmp(texto + i, palabra, p) == 0) return true;
  return false;
}

std::string sin_fin_de_linea(const char* texto, size_t largo) {
  while (largo > 0 && (texto[largo - 1] == '\n' || texto[largo - 1] == '\r')) --largo;
  return std::string(texto, largo);
}

}  // namespace

bool es_flujo_del_diario(const char* journal_stream, int fd) {
  if (!journal_stream || !*journal_stream) return false;
  uintmax_t dispositivo = 0, inodo = 0;
  char resto = 0;
  // The trailing %c catches leftovers: "8:1234" converts two fields and passes, "8:1234x" converts
  // three and is refused.
  if (std::sscanf(journal_stream, "%" SCNuMAX ":%" SCNuMAX "%c", &dispositivo, &inodo, &resto) != 2) return false;
  struct stat st;
  // JOURNAL_STREAM is inherited even by processes whose stderr was redirected, so the descriptor
  // itself has to match.
  if (::fstat(fd, &st) != 0) return false;
  return static_cast<uintmax_t>(st.st_dev) == dispositivo && static_cast<uintmax_t>(st.st_ino) == inodo;
}

// Unset, empty or unknown values permit; just the four words below, in upper or lower case,
// refuse.
bool permitido(const char* valor) {
  if (!valor) return true;
  for (const char* no : {"0", "no", "off", "false"})
    if (strcasecmp(valor, no) == 0) return false;
  return true;
}

bool eventos_posibles(const char* zev_diario, const char* invocation_id, const char* notify_socket, bool consola) {
  return !consola && permitido(zev_diario) && invocation_id && *invocation_id && notify_socket && *notify_socket;
}

// Matches inside longer words too, so "ERRORES" counts as an error.
bool es_error(const char* texto, size_t largo) {
  for (const char* palabra : {"error", "problemas", "perdida"})
    if (contiene(texto, largo, palabra)) return true;
  return false;
}

std::string PrefijoLineas::aplica(const char* datos, size_t n) {
  std::string r;
  r.reserve(n + 8);
  for (size_t i = 0; i < n; ++i) {
    // The prefix waits for a line's first byte, so a line split over two calls gets one prefix and
    // a final newline leaves none dangling.
    if (al_inicio_) r += "<7>";
    r += datos[i];
    al_inicio_ = datos[i] == '\n';
  }
  return r;
}

bool prepara_stderr() {
  if (!permitido(std::getenv("ZEV_DIARIO")) || !es_flujo_del_diario(std::getenv("JOURNAL_STREAM"), STDERR_FILENO))
    return false;
  // Lives as long as the process: `stderr` may be written until its very end.
  static PrefijoLineas prefijo;
  cookie_io_functions_t funciones{};
  funciones.write = escribe_con_prefijo;
  FILE* f = fopencookie(&prefijo, "w", funciones);
  if (!f) return false;
  // Unbuffered like the standard error it replaces: each call is one write.
  std::setvbuf(f, nullptr, _IONBF, 0);
  std::fflush(stderr);
  // The old stream is not closed, because that would close descriptor 2, which escribe_todo writes
  // to.
  stderr = f;
  return true;
}

void activa(bool consola) {
  activos = eventos_posibles(std::getenv("ZEV_DIARIO"), std::getenv("INVOCATION_ID"), std::getenv("NOTIFY_SOCKET"),
                             consola);
}

bool activo() { return activos.load(std::memory_order_relaxed); }

void evento(int prioridad, const std::string& texto, int conexion, const std::string& host, int puerto) {
  if (!activo()) return;
  const std::string mensaje = "MESSAGE=" + texto;
  const std::string p = "PRIORITY=" + std::to_string(prioridad);
  const std::string c = "ZEV_CONEXION=" + std::to_string(conexion);
  const std::string h = "ZEV_HOST=" + host;
  const std::string pu = "ZEV_PUERTO=" + std::to_string(puerto);
  struct iovec v[5];
  int n = 0;
  // The entries point into the strings above without copying them, so those must outlive
  // sd_journal_sendv; v has room for all five.
  const auto pon = [&](const std::string& s) { v[n++] = iovec{const_cast<char*>(s.data()), s.size()}; };
  pon(mensaje);
  pon(p);
  if (conexion > 0) pon(c);
  if (!host.empty()) pon(h);
  if (puerto > 0) pon(pu);
  sd_journal_sendv(v, n);
}

void linea_nivel0(const char* texto, size_t largo) {
  if (!activo() || !es_error(texto, largo)) return;
  evento(LOG_ERR, sin_fin_de_linea(texto, largo));
}

}  // namespace Diario
