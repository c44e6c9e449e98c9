#include "agent/proto/bloque_mensaje.h"

#include <cstring>
#include <new>

#include "libqor/task/reserva_bloques.h"

namespace {

// A block with room for `capacidad` bytes, or null. Its memory comes from
// the pool of blocks that threads hand each other; no exception leaves this
// function.
Bloque reserva(size_t capacidad, ACE_Message_Block::ACE_Message_Type tipo) {
  ACE_Message_Block* mb = nullptr;
  try {
    mb = QOR::nuevo_bloque(capacidad, tipo);
  } catch (...) {
    mb = nullptr;
  }
  Bloque b(mb);
  if (!b) return Bloque();
  b->msg_priority(0);
  return b;
}

}  // namespace

Bloque crea_bloque_datos(const void* datos, size_t longitud) {
  Bloque b = reserva(longitud, MB_DATOS);
  if (b && longitud > 0) {
    std::memcpy(b->wr_ptr(), datos, longitud);
    b->wr_ptr(longitud);
  }
  return b;
}

Bloque reserva_bloque_datos(size_t capacidad) { return reserva(capacidad, MB_DATOS); }

Bloque crea_bloque_vacio(ACE_Message_Block::ACE_Message_Type tipo) { return reserva(0, tipo); }

const char* nombre_tipo_bloque(ACE_Message_Block::ACE_Message_Type tipo) {
  switch (tipo) {
    case MB_DATOS: return "mb_data";
    case MB_COLGAR: return "HANGUP";
    case MB_ERROR_LECTOR: return "STATUS READERERROR";
    default: return "?";
  }
}
