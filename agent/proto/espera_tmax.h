// EsperaTmax - the TMAX clock of a task that gathers units for at most TMAX
// milliseconds (the local reader and the local handler while aggregating,
// the record host reader while a remainder waits). A wait starts on the
// first look and runs until the task ends it; each look tells how much of it
// is left.
#pragma once

#include <chrono>

#include "agent/config/bitacora.h"

class EsperaTmax {
 public:
  // What one look at the clock found.
  enum class Estado {
    comienza,  // no wait was running: one starts now, all of TMAX ahead
    resta,     // the wait runs: `ms` milliseconds of it remain
    vencida,   // TMAX has passed: the wait began `ms` milliseconds ago
  };

  void set_tmax(int ms) { tmax_ = ms; }
  int tmax() const { return tmax_; }
  bool activa() const { return activa_; }

  // Starts a wait when none runs, else measures the running one.
  Estado mira(int& ms) {
    const auto ahora = std::chrono::steady_clock::now();
    if (!activa_) {
      inicio_ = ahora;
      activa_ = true;
      ms = tmax_;
      return Estado::comienza;
    }
    const int transcurrido =
        static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(ahora - inicio_).count());
    if (transcurrido >= tmax_) {
      ms = transcurrido;
      return Estado::vencida;
    }
    ms = tmax_ - transcurrido;
    return Estado::resta;
  }
  // One look as the readers trace it (level 100; `nombre` is the reader's
  // name): a wait that starts, and the time left of a running one, which
  // becomes `limite_ms`. A wait that has run out is the caller's to trace
  // and handle (`ms`: how long ago it began).
  Estado mira_trazado(const char* nombre, int& limite_ms, int& ms) {
    QOR::qorLog* lg = bitacora();
    const Estado e = mira(ms);
    if (e == Estado::comienza) {
      if (traza(lg, 100)) lg->log(100, "%s::svc()=>comienza espera mmax.. %d", nombre, tmax_);
    } else if (e == Estado::resta) {
      limite_ms = ms;
      if (traza(lg, 100)) lg->log(100, "%s::svc()=>nueva espera.. To%d", nombre, limite_ms);
    }
    return e;
  }
  // Starts the running wait again from now.
  void reinicia() { inicio_ = std::chrono::steady_clock::now(); }
  // Ends the wait: the next look starts a new one.
  void termina() { activa_ = false; }

 private:
  int tmax_ = 0;
  bool activa_ = false;
  std::chrono::steady_clock::time_point inicio_;
};
