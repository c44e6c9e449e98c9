// LocalWriterFix - the local connection handler of a fixed-record (FIX)
// connection. Its thread takes what the host side puts on its queue and
// writes it to the client:
//  - a plain unit (a FIX message; the host reader may put several read
//    together in one data block) unchanged, time-outs retried without
//    limit, one log line per unit; plain blocks already queued behind it go
//    in the same gathered write;
//  - a block (byte 4 is 1, 2 or 3) decompressed (code 1, at most
//    MAX_DESCOMPRIMIDO bytes) and its records written one by one, each in at
//    most 10 attempts; a record that cannot be written stops that block's
//    walk, not the handler.
// It sets no socket options (its framing only makes the socket
// non-blocking: ENTRAMADO_FIX). It ends on a hang-up from the host side, when
// its local reader has ended, when the agent leaves its daily window, on a
// plain unit that cannot be written or a block that cannot be decompressed,
// and then closes the client's connection (LocalWriterBase).
#pragma once

#include <cstddef>
#include <cstdint>

#include "agent/local/local_writer_base.h"

class ACE_Message_Block;

class LocalWriterFix : public LocalWriterBase {
 public:
  // Longest decompressed block.
  static constexpr uint32_t MAX_DESCOMPRIMIDO = 50000;
  // Most bytes of plain units gathered into one write.
  static constexpr size_t MAX_LOTE = 65536;

  // As LocalWriterBase.
  LocalWriterFix(interface_conexion* escritor, const AjustesConexion& ajustes);
  // Required by the acceptor framework's default factory, which this agent
  // never uses (Client_AcceptFix builds every handler itself).
  LocalWriterFix();
  ~LocalWriterFix() override;

  int svc() override;

 protected:
  LocalReaderBase* crea_reader() override;
  Toma toma(ACE_Message_Block*& mb) override { return toma_sin_plazo(mb); }
  // Writes one unit or block to the client (plain units, with those already
  // waiting behind, in one gathered write: envia_planas). False: the
  // handler ends.
  bool atiende_datos(ACE_Message_Block* mb) override;
  // Also ends the handler once the agent is out of its daily window.
  bool sigue() override;

 private:
  bool escribe_bloque(const unsigned char* p, size_t n);

  const int timeout_;  // the connection's TIMEOUT (send time-out)
};
