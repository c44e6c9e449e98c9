// VinculoSesion - how the two long-lived tasks of one local client's session
// reach the session that owns them (Sesion, agent/sesion/sesion.h).
//
// The session is held by two parties: the session writer's thread and the
// local connection handler. Each lets go exactly once; the last one to let
// go deletes the writer and the session. The handler is deleted by the
// session too (fin_handler), so the tasks never delete each other.
#pragma once

class VinculoSesion {
 public:
  // The handler is going away without having opened (its reader never ran):
  // the writer ends its session on its own.
  virtual void desvincula_local() = 0;
  // Blocks until the writer's thread has ended (at once if it never ran), at
  // most `ms` milliseconds (< 0: no bound). True when it has ended.
  virtual bool espera_fin_hilo(int ms) = 0;
  // The handler is done (its thread ended, or it never opened): the session
  // deletes it and lets go of the handler's share. Once only; later calls
  // do nothing.
  virtual void fin_handler() = 0;
  // Lets go of one share (the writer's thread calls it once its svc() has
  // returned, or when the thread could not start).
  virtual void soltar() = 0;

 protected:
  virtual ~VinculoSesion() = default;
};
