// What the in-process session tests share: the process set-up (a throw-away
// working folder, the log), the acceptors' reactor on its own thread, the
// settings of a test connection, and the log lines a test wrote.
#pragma once

#include <ace/Reactor.h>

#include <atomic>
#include <string>
#include <thread>

#include "agent/config/ajustes_conexion.h"

namespace sesion_prueba {

// Once per test program: a throw-away folder becomes the working folder (the
// host reader rewrites KOR.id there) and the log's root; the framework's
// default thread manager exists before any task starts, as in the agent.
void prepara_proceso();

// A reactor served on its own thread while the object lives.
class HiloReactor {
 public:
  HiloReactor();
  ~HiloReactor();
  ACE_Reactor* reactor() { return &reactor_; }

 private:
  ACE_Reactor reactor_;
  std::atomic<bool> fin_{false};
  std::thread hilo_;
};

// Connection 1 of a test: the local listener on a free loopback port, the
// host at 127.0.0.1:`puerto_host`, a window covering the whole day, one-second
// TIMEOUT and TIME_QUEUE, and the session's internal pauses cut to a few
// milliseconds.
AjustesConexion ajustes_de_prueba(int puerto_host);

// The log from the moment the object is built: how many of its lines since
// then hold a text.
class MarcaLog {
 public:
  MarcaLog();
  int cuenta(const std::string& texto) const;

 private:
  long desde_ = 0;
};

}  // namespace sesion_prueba
