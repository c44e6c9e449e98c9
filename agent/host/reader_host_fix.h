// ReaderHostFix - the host reader of fixed-record (FIX) connections: reads
// what the central host sends one unit at a time (REG_ReadFix: a FIX message
// or a block, up to 9993 bytes, over the connection's read buffer, so units
// that arrive together cost one read) and puts each unit, untouched, as one
// data block on the local connection handler's queue; below the per-unit
// trace levels the plain units read together share one data block (a block
// of records always has its own). No reply to 0007, no key,
// no block expansion (the handler decompresses blocks itself).
//
//  - a quiet host is waited for: header time-outs are retried inside
//    REG_ReadFix (logged), they never end the session;
//  - each unit waits up to TIME_QUEUE seconds (from its own enqueue) for room
//    on the local queue;
//  - the session: the writer sets it only after this reader has started, so
//    a unit the host sends at once waits (ESPERA_SESION_MS at most) for it
//    instead of being taken for a lost link; once the session has been seen,
//    a writer that is not in session means the link is down;
//  - a unit read out of the daily window, a lost session, a read error or a
//    refused enqueue end the reader; every end sends the hang-up.
#pragma once

#include <memory>

#include "agent/host/reader_host_base.h"
#include "agent/proto/reg_read_fix.h"

class ReaderHostFix : public ReaderHostBase {
 public:
  // Longest wait for the writer's session when a unit arrives before it.
  static constexpr int ESPERA_SESION_MS = 5000;

  // As ReaderHostBase.
  ReaderHostFix(ACE_SOCK_Stream* stream, const AjustesConexion& ajustes, interface_msg_queue* local_writer,
                interface_conexion* writer);

  int svc() override;

 private:
  // The unit or run of plain units just read (in buffer_ or in the
  // reader's buffer): queued (0) or the reader ends (-1).
  int entrega(const unsigned char* datos, int longitud);
  // True when the writer is (or, within the bounded wait, comes) in session.
  bool en_sesion();

  std::unique_ptr<unsigned char[]> buffer_;
  // The host's bytes read ahead of the unit being handled.
  std::unique_ptr<LectorFix> lector_;
  bool sesion_vista_ = false;
};
