/*
 * Runs the simulator's main thread from start to summary. prepara must come first, since sirve
 * polls the listeners it opened, and termina last. sirve hands each accepted connection to a
 * Sesion_Host with its own thread, and passes lines from standard input to comando, which acts on
 * the session list. That list needs no lock because the main thread alone touches it; it reaches
 * running sessions through their atomic flags and locked step queue.
 */
#include "tools/hostsim/servidor_host.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <sstream>

// The script is read before a port opens, so a bad script fails with no LISTENING line printed.
// escuchas_ and puertos_ grow together, because sirve uses one index for both.
bool Servidor_Host::prepara() {
  if (!o_.guion.empty()) {
    std::string error;
    if (!lee_guion(o_.guion, guion_, error)) {
      out_.linea("ERROR guion %s: %s", o_.guion.c_str(), error.c_str());
      return false;
    }
  }
  for (int p : o_.puertos) {
    int real = 0;
    Descriptor d = escucha(o_.direccion, p, real);
    if (!d.valido()) {
      out_.linea("ERROR no se puede escuchar en %s:%d: %s", o_.direccion.c_str(), p, std::strerror(errno));
      return false;
    }
    escuchas_.push_back(std::move(d));
    puertos_.push_back(real);
    out_.linea("LISTENING %d", real);
  }
  return true;
}

// Erasing a session waits for its thread. The wait is short, as setting terminada_ is the last
// thing that thread does.
void Servidor_Host::recoge_terminadas() {
  for (auto it = sesiones_.begin(); it != sesiones_.end();) {
    if ((*it)->terminada())
      it = sesiones_.erase(it);  // joins its thread
    else
      ++it;
  }
}

void Servidor_Host::comando(const std::string& linea) {
  std::istringstream in(linea);
  std::string verbo, quien;
  in >> verbo;
  if (verbo.empty()) return;
  if (verbo == "stats") {
    out_.linea("STATS conexiones=%llu registros=%llu bloques=%llu latidos=%llu errores=%llu",
               static_cast<unsigned long long>(stats_.conexiones.load()),
               static_cast<unsigned long long>(stats_.registros.load()),
               static_cast<unsigned long long>(stats_.bloques.load()),
               static_cast<unsigned long long>(stats_.latidos.load()),
               static_cast<unsigned long long>(stats_.errores.load()));
    return;
  }
  in >> quien;
  const bool todas = quien.empty() || quien == "all";
  // Sessions are numbered from 1, so a word that atoi turns into 0 matches none.
  const int n = todas ? 0 : std::atoi(quien.c_str());
  if (verbo == "close") {
    for (auto& s : sesiones_)
      if (todas || s->numero() == n) s->cierra();
    out_.linea("OK close %s", todas ? "all" : quien.c_str());
  } else if (verbo == "send") {
    std::string resto;
    std::getline(in, resto);
    Paso_Guion paso;
    int espera = 0;
    std::string error;
    // A result of 0 (blank text, a comment or a bare delay) leaves error empty, hence the fallback
    // text. In "send 2 @500 latido" the delay is parsed but not waited for, because ejecuta_paso
    // does not look at espera_ms.
    if (lee_linea_guion(resto, paso, espera, error) <= 0) {
      out_.linea("ERROR comando send: %s", error.empty() ? "no step" : error.c_str());
      return;
    }
    int cuantas = 0;
    for (auto& s : sesiones_)
      if (!s->terminada() && (todas || s->numero() == n)) {
        s->encola_paso(paso);
        ++cuantas;
      }
    out_.linea("OK send %d", cuantas);
  } else {
    out_.linea("ERROR comando desconocido: %s", verbo.c_str());
  }
}

void Servidor_Host::sirve(const std::atomic<bool>& detener) {
  const auto inicio = std::chrono::steady_clock::now();
  std::vector<pollfd> pfs;
  while (!detener) {
    if (o_.salir_tras_ms > 0 &&
        std::chrono::steady_clock::now() - inicio >= std::chrono::milliseconds(o_.salir_tras_ms))
      break;
    if (o_.una_vez && stats_.sesiones_con_datos_terminadas > 0) break;
    pfs.clear();
    for (auto& d : escuchas_) pfs.push_back({d.fd(), POLLIN, 0});
    if (stdin_abierto_) pfs.push_back({STDIN_FILENO, POLLIN, 0});
    // The 100 ms limit bounds how late the time limit and finished sessions are noticed, since
    // neither wakes poll.
    const int r = ::poll(pfs.data(), pfs.size(), 100);
    recoge_terminadas();
    if (r <= 0) continue;
    for (size_t i = 0; i < escuchas_.size(); ++i) {
      if (!(pfs[i].revents & POLLIN)) continue;
      Descriptor c(::accept4(escuchas_[i].fd(), nullptr, nullptr, SOCK_CLOEXEC));
      if (!c.valido()) continue;
      ++stats_.conexiones;
      ++numero_;
      out_.linea("CONEXION %d puerto=%d desde=%s", numero_, puertos_[i], texto_peer(c.fd()).c_str());
      sesiones_.push_back(
          std::make_unique<Sesion_Host>(numero_, std::move(c), o_, guion_, proxima_sesion_, stats_, out_));
      sesiones_.back()->inicia();
    }
    // Standard input was pushed last, so back() is its entry. A closed pipe may report POLLHUP
    // without POLLIN.
    if (stdin_abierto_ && (pfs.back().revents & (POLLIN | POLLHUP))) {
      char b[1024];
      const ssize_t n = ::read(STDIN_FILENO, b, sizeof b);
      if (n <= 0) {
        // Polling an input at end of file would return at once each time and spin the loop. The
        // server itself keeps running.
        stdin_abierto_ = false;
      } else {
        entrada_.append(b, static_cast<size_t>(n));
        size_t fin;
        // One read may bring several commands or part of one; a tail without newline waits in
        // entrada_.
        while ((fin = entrada_.find('\n')) != std::string::npos) {
          comando(entrada_.substr(0, fin));
          entrada_.erase(0, fin + 1);
        }
      }
    }
  }
}

// Every flag is raised before the first join, so the sessions wind down in parallel. The counters
// are read after the joins, when no session can still change them.
void Servidor_Host::termina() {
  for (auto& s : sesiones_) s->cierra();
  sesiones_.clear();  // joins every session thread
  char linea[512];
  std::snprintf(linea, sizeof linea,
                "RESUMEN conexiones=%llu presentaciones=%llu registros=%llu bloques=%llu latidos=%llu "
                "latidos_enviados=%llu bytes_rx=%llu bytes_tx=%llu errores=%llu",
                static_cast<unsigned long long>(stats_.conexiones.load()),
                static_cast<unsigned long long>(stats_.presentaciones.load()),
                static_cast<unsigned long long>(stats_.registros.load()),
                static_cast<unsigned long long>(stats_.bloques.load()),
                static_cast<unsigned long long>(stats_.latidos.load()),
                static_cast<unsigned long long>(stats_.latidos_enviados.load()),
                static_cast<unsigned long long>(stats_.bytes_rx.load()),
                static_cast<unsigned long long>(stats_.bytes_tx.load()),
                static_cast<unsigned long long>(stats_.errores.load()));
  out_.linea("%s", linea);
  if (!o_.archivo_stats.empty()) {
    if (FILE* f = std::fopen(o_.archivo_stats.c_str(), "w")) {
      std::fprintf(f, "%s\n", linea);
      std::fclose(f);
    }
  }
}
