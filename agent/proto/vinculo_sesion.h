// VinculoSesion - the lifetime link between a local connection handler and
// the session writer of the same session.
//
// A session writer is shared by two parties: its own thread and the
// local connection handler (whose queue the writer's host reader fills, and
// whose reader asks the writer conectado()). It is deleted by whichever of the
// two lets go last, so neither ever calls into a deleted object:
//  - the writer's thread lets go when its svc() has returned;
//  - the handler lets go in its destructor, after its local reader has
//    stopped and after the writer's thread has ended (which stops the host
//    reader), so nothing can still put blocks on the handler's queue.
#pragma once

class VinculoSesion {
 public:
  // The handler is going away without having opened (its reader never ran):
  // the writer ends its session on its own.
  virtual void desvincula_local() = 0;
  // Blocks until the writer's thread has ended (at once if it never ran).
  virtual void espera_fin_hilo() = 0;
  // Lets go of one reference; the last one deletes the writer.
  virtual void soltar() = 0;

 protected:
  virtual ~VinculoSesion() = default;
};
