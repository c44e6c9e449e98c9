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

// Once per test program: a throw-away folder becomes the instance root (the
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

// Connection 1 of a test, in the throw-away instance root of
// prepara_proceso(): the local listener on a free loopback port, the
// host at 127.0.0.1:`puerto_host`, a window covering the whole day, one-second
// TIMEOUT and TIME_QUEUE, and the session's internal pauses cut to a few
// milliseconds.
AjustesConexion ajustes_de_prueba(int puerto_host);

// Thread stacks mapped in this process: a one-page guard with no access
// directly below a read-write anonymous region, as the threads library lays
// out every stack it allocates. A thread that ended keeps its stack until it
// is joined (or, when detached, until it ends).
int pilas_de_hilos();

// pilas_de_hilos() once it has not changed for a fifth of a second (the
// threads of a session that just ended are finishing), three seconds at most.
int pilas_estables();

// Waits up to `ms` until pilas_de_hilos() is back at `inicio` (true) or the
// time is up (false; *ultima is the last count). The threads library keeps a
// few freed stacks for reuse unless GLIBC_TUNABLES sets
// glibc.pthread.stack_cache_size=0: without that the count may stay above
// `inicio` by that cache's size.
bool pilas_vuelven_a(int inicio, int ms, int* ultima);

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
