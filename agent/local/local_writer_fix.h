// LocalWriterFix - the local connection handler of a fixed-record (FIX)
// connection. Its thread takes what the host side puts on its queue and
// writes it to the client:
//  - a plain unit (a FIX message) unchanged, time-outs retried without
//    limit; plain units already queued behind it go in the same write;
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

#include "agent/local/local_writer_base.h"
#include "agent/proto/expansor_bloques.h"

class ACE_Message_Block;

class LocalWriterFix : public LocalWriterBase {
 public:
  // Longest decompressed block.
  static constexpr uint32_t MAX_DESCOMPRIMIDO = 50000;
  // Most bytes of plain units gathered into one write.
  static constexpr size_t MAX_LOTE = 65536;

  LocalWriterFix(unsigned rol, interface_conexion* conexion, interface_msg_queue* cola_host, int indice,
                 const char* seccion, interface_msg_queue* cola_acceptor, short es_mcas);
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
  // A data block holding a plain unit (not a block of records).
  static bool es_plana(const ACE_Message_Block* mb);
  bool escribe_bloque(const unsigned char* p, size_t n);

  int timeout_ = 0;
  std::unique_ptr<ExpansorBloques> expansor_;
  // Plain units gathered into one write.
  std::vector<unsigned char> lote_;
};
