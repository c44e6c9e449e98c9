/*
 * Gathers waiting data blocks into one message, keeping them in bloques_ until suelta() releases
 * them after the send.
 */
#include "agent/host/lote_host.h"

#include <ace/Message_Block.h>

#include "agent/hilos/cola.h"
#include "agent/proto/bloque_mensaje.h"
#include "libqor/com/com_tcp.h"

size_t LoteHost::junta(ACE_Message_Block* primero, ColaMensajes& cola, QOR::Com_TCP& com) {
  bloques_.clear();
  bloques_.push_back(primero);
  size_t bytes = primero->length();
  com.set_puntero(primero->rd_ptr(), static_cast<uint32_t>(primero->length()), 0);
  while (bytes < MAX) {
    ACE_Message_Block* sig = mira_cabeza(cola);
    // Looks before taking: a block of another type stays at the head, so it keeps its place behind
    // the data.
    if (!sig || sig->msg_type() != MB_DATOS || !(sig = toma_cabeza(cola))) break;
    bloques_.push_back(sig);
    bytes += sig->length();
    com.set_puntero(sig->rd_ptr(), static_cast<uint32_t>(sig->length()), 1);
  }
  return bytes;
}
