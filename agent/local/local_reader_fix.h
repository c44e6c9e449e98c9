// LocalReaderFix - the thread that reads what one local client sends on a
// fixed-record (FIX) connection and puts it on the host writer's queue: one
// unit (a FIX message, or a block) at a time with REG_ReadFix over the
// connection's read buffer (LectorFix: units that arrive together cost one
// read), untouched. No first message, no aggregation. At the per-unit trace
// levels each unit is its own data block; below them the units already read
// together form one run, which goes straight to the host when nothing this
// reader queued waits for the session writer (SalidaDirecta), otherwise (or
// what did not go) as one data block.
//
//  - it reads only while the host writer is in session (while the session
//    is not up it looks again once a second, and at once when the writer
//    opens it) and while the agent is inside its daily window;
//  - a header time-out is retried inside REG_ReadFix (a quiet client keeps
//    its session); each unit waits at most TIME_QUEUE seconds for room on
//    the host writer's queue;
//  - the client closing, an invalid length (the header is consumed: the
//    stream cannot be followed any further), a read error or a refused
//    enqueue end the reader with -1; a session lost while a unit was read
//    ends it with -3 (the unit is not queued); the end is
//    LocalReaderBase::cierre (reader error status while the link is up,
//    then the hang-up).
#pragma once

#include <memory>

#include "agent/local/local_reader_base.h"
#include "agent/proto/reg_read_fix.h"

class LocalReaderFix : public LocalReaderBase {
 public:
  // As LocalReaderBase.
  LocalReaderFix(ACE_HANDLE socket, interface_conexion* escritor, const AjustesConexion& ajustes, int id);
  ~LocalReaderFix() override;

  int svc() override;

 private:
  // Reads and queues units while the session is up. 0, or the end's result.
  int lee_registros();
  // Pauses (a second at most) until the session is up or the reader is told
  // to stop.
  void espera_sesion();

  // The unit or run of units as read (REG_FIX_TRAMO bytes, kept for the
  // thread's life).
  std::unique_ptr<unsigned char[]> buffer_;
  // The client's bytes read ahead of the unit being handled.
  std::unique_ptr<LectorFix> lector_;
};
