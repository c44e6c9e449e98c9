// The agent's log as every task uses it: one place for the two helpers the
// trace lines are written with.
#pragma once

#include "agent/config/st_wrk.h"
#include "libqor/log/qor_log.h"

// The process-wide log writer, never null: until the log has been opened (and
// once it is gone) it is a log that writes nothing, so callers log without
// testing it first.
inline QOR::qorLog* bitacora() {
  QOR::qorLog* lg = st_wrk::instancia()->log;
  return lg ? lg : QOR::qorLog::mudo();
}

// True when lines of `nivel` are written: keeps per-unit traces (and the
// arguments they would format) off the data path.
inline bool traza(QOR::qorLog* lg, int nivel) { return lg->nivel >= nivel; }
