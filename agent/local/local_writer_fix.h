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
// It sets no socket options. It ends on a hang-up from the host side, when
// its local reader has ended, when the agent leaves its daily window, on a
// plain unit that cannot be written or a block that cannot be decompressed,
// and then closes the client's connection (LocalWriterBase).
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include <sys/uio.h>

#include "agent/local/local_writer_base.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/proto/expansor_bloques.h"

class ACE_Message_Block;

class LocalWriterFix : public LocalWriterBase {
 public:
  // Longest decompressed block.
  static constexpr uint32_t MAX_DESCOMPRIMIDO = 50000;
  // Most bytes of plain units gathered into one write.
  static constexpr size_t MAX_LOTE = 65536;
  // Room reserved for the data blocks of one write (more are taken as needed).
  static constexpr size_t MAX_PIEZAS = 1024;

  LocalWriterFix(unsigned rol, interface_conexion* conexion, interface_msg_queue* cola_host, int indice,
                 const AjustesConexion& ajustes, interface_msg_queue* cola_acceptor, short es_mcas);
  // Required by the acceptor framework's default factory, which this agent
  // never uses (Client_AcceptFix builds every handler itself).
  LocalWriterFix();
  ~LocalWriterFix() override;

  int svc() override;

 protected:
  // No configured options: the socket is only made non-blocking (see
  // aplica_opciones_socket in the .cpp).
  void aplica_opciones_socket() override;
  LocalReaderBase* crea_reader() override;

 private:
  // Writes one unit or block to the client. False: the handler ends.
  bool atiende(const ACE_Message_Block* mb);
  // A data block holding plain units (not a block of records).
  static bool es_plana(const ACE_Message_Block* mb);
  // Logs the line of each plain unit in `mb`.
  void anota_planas(const ACE_Message_Block* mb);
  bool escribe_bloque(const unsigned char* p, size_t n);

  const int timeout_;  // the connection's TIMEOUT (send time-out)
  std::unique_ptr<ExpansorBloques> expansor_;
  // Plain data blocks taken from the queue for one write (after the first),
  // and the pieces of that write.
  std::vector<Bloque> lote_;
  std::vector<iovec> piezas_;
};
