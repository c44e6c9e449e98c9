// Message blocks passed between the agent's tasks: their three kinds and an
// owner that releases a block unless it was handed to a queue.
//
// A block belongs to its sender until a successful enqueue, then to the
// queue, then to the task that dequeues it. Blocks are never chained and never
// shared between two queues.
#pragma once

#include <ace/Message_Block.h>
#include <cstddef>
#include <memory>

// Kinds of block (the message type field).
enum : ACE_Message_Block::ACE_Message_Type {
  // One record, one block of records, a first message, or bytes from the host.
  MB_DATOS = ACE_Message_Block::MB_DATA,              // 1, "mb_data"
  // Empty; ends the receiving task of the session ("HANGUP").
  MB_COLGAR = ACE_Message_Block::MB_HANGUP,           // 0x89
  // Empty; the local reader stopped while the host link was up
  // ("STATUS READERERROR").
  MB_ERROR_LECTOR = ACE_Message_Block::MB_USER + 1,   // 0x201
};

// Releases a block (and anything chained to it).
struct LiberaBloque {
  void operator()(ACE_Message_Block* mb) const {
    if (mb) mb->release();
  }
};

// Owner of one block: releases it on scope exit unless ownership was passed on
// (a successful enqueue, or release()).
using Bloque = std::unique_ptr<ACE_Message_Block, LiberaBloque>;

// A data block holding exactly `longitud` bytes copied from `datos`, read
// position at the start and write position after the payload. Null when the
// memory cannot be had.
Bloque crea_bloque_datos(const void* datos, size_t longitud);

// A data block with room for `capacidad` bytes and no payload yet (the caller
// writes at wr_ptr() and advances it). Null when the memory cannot be had.
Bloque reserva_bloque_datos(size_t capacidad);

// An empty block of the given kind (MB_COLGAR, MB_ERROR_LECTOR). Null when
// the memory cannot be had.
Bloque crea_bloque_vacio(ACE_Message_Block::ACE_Message_Type tipo);

// Name of a kind for trace texts: "mb_data", "HANGUP", "STATUS READERERROR",
// or "?" for anything else.
const char* nombre_tipo_bloque(ACE_Message_Block::ACE_Message_Type tipo);
