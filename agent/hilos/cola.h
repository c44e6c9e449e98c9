// Enqueue rules of the agent's task queues and their water marks.
//
// Every enqueue is a priority enqueue with priority 0, so blocks keep their
// order. A timed enqueue fails when the queue stays at or above its high water
// mark until the deadline. On success the queue owns the block (the Bloque is
// left empty); on failure the Bloque still owns it and releases it at scope
// exit, so a refused block is never lost nor leaked.
//
// Results: 0 on success, -1 on failure with errno EWOULDBLOCK (deadline
// passed), ESHUTDOWN (queue deactivated) or EINVAL (no queue / no block).
#pragma once

#include <ace/Time_Value.h>
#include <cstddef>

#include "agent/config/ajustes_conexion.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/hilos/interfaces.h"

// The deadline rules, one helper per rule.

// No deadline: waits until there is room. Single records, first message,
// hang-ups of the local readers and of the host readers.
int encola_o_espera(ColaMensajes* cola, Bloque& bloque);

// Deadline now (system clock) + `segundos`, taken afresh for each block:
// every data block towards a local client or towards the host waits up to
// TIME_QUEUE seconds for room, so a slow peer slows the fast one down through
// TCP's own flow control, and only a queue that stays full that long ends the
// session. Also the local readers' error status.
int encola_con_plazo(ColaMensajes* cola, Bloque& bloque, int segundos);

// Seconds a hang-up sent by a host writer may wait for room.
constexpr int PLAZO_COLGAR_S = 3;
// A host writer's hang-up, to its own queue or to the local handler's:
// encola_con_plazo with PLAZO_COLGAR_S.
int encola_colgar(ColaMensajes* cola, Bloque& bloque);

// A deadline already passed (time zero): refused at once when the queue is at
// or above its high water mark.
int encola_o_rechaza(ColaMensajes* cola, Bloque& bloque);

// An absolute deadline (system clock): the primitive under the rules above.
int encola_hasta(ColaMensajes* cola, Bloque& bloque, const ACE_Time_Value& plazo_absoluto);

// The block at the head of `cola`, left in place, or null when the queue is
// empty. Never waits: an empty queue is seen under the queue's lock alone (a
// timed wait that has already expired still costs a system call). Meant for
// the queue's only consumer, for which a head once seen stays there.
ACE_Message_Block* mira_cabeza(ColaMensajes& cola);
// Takes the head block without waiting; null when the queue is empty. Same
// rule as mira_cabeza.
ACE_Message_Block* toma_cabeza(ColaMensajes& cola);

// Water marks of a queue.
struct MarcasCola {
  size_t alta;
  size_t baja;
};

// The marks a new queue has (16384/16384).
constexpr size_t MARCA_COLA_DEFECTO = 16384;

// The connection's HOST_QUEUE_BUFFER_HIGH/HOST_QUEUE_BUFFER_LOW: when HIGH
// is greater than 0 sets the queue's high and low water marks to them (a LOW
// that is not greater than 0 as 0),
// otherwise leaves the queue's marks as they are. Logs the resulting marks
// with "<nombre>::svc()=>iniciando con High %d Bytes" / "... Low ..." (75)
// and returns them.
MarcasCola ajusta_marcas_cola(ColaMensajes& cola, const AjustesConexion& ajustes, const char* nombre);

// Logs "<prefijo>=> Count=%d, Bytes=%d" with the queue's message and byte
// counts, e.g. prefijo "LocalReader5000::svc()=>Q-HOST".
void registra_cola(int nivel, const char* prefijo, ColaMensajes& cola);
