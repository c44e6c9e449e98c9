// VinculoSesion - how the two long-lived tasks of one local client's session
// reach the session that owns them (Sesion, agent/sesion/sesion.h), which
// alone decides when the session ends.
//
// The session is held by two parties: the session writer's thread and the
// local connection handler. Each lets go exactly once; the last one to let
// go deletes the writer and the session. The handler is deleted by the
// session too (fin_handler), so the tasks never delete each other.
#pragma once

#include "agent/hilos/fin_hilo.h"

// As FinHilo, the session awaits the end of the writer's thread: the end of
// that thread lets go of the thread's share.
class VinculoSesion : public FinHilo {
 public:
  // ---- the local handler's side ---------------------------------------------
  // The handler is going away without having opened (its reader never ran):
  // the writer ends its session on its own.
  virtual void desvincula_local() = 0;
  // espera_fin_hilo (FinHilo): the handler waits for the writer's thread.
  // The handler is done (its thread ended, or it never opened): the session
  // deletes it and lets go of the handler's share. Once only; later calls
  // do nothing.
  virtual void fin_handler() = 0;

 protected:
  virtual ~VinculoSesion() = default;
};
