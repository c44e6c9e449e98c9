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

#include "agent/local/bloque_mensaje.h"
#include "agent/local/interfaces.h"

// No deadline: waits until there is room. Single records, first message,
// hang-ups of the local readers and of the host readers.
int encola_sin_plazo(Cola_Mensajes* cola, Bloque& bloque);

// Deadline now (system clock) + `segundos`: TIME_QUEUE-bound blocks and the
// hang-up the host writer sends to the local handler (3 s).
int encola_con_plazo(Cola_Mensajes* cola, Bloque& bloque, int segundos);

// A deadline already passed (time zero): refused at once when the queue is at
// or above its high water mark. Aggregated blocks of the local reader.
int encola_inmediato(Cola_Mensajes* cola, Bloque& bloque);

// An absolute deadline (system clock), e.g. a host reader's thread start time.
int encola_hasta(Cola_Mensajes* cola, Bloque& bloque, const ACE_Time_Value& plazo_absoluto);

// Water marks of a queue.
struct Marcas_Cola {
  size_t alta;
  size_t baja;
};

// The marks a new queue has (16384/16384).
constexpr size_t MARCA_COLA_DEFECTO = 16384;

// Reads HOST_QUEUE_BUFFER_HIGH/HOST_QUEUE_BUFFER_LOW from `seccion`; when HIGH
// is greater than 0 sets the queue's high and low water marks to them,
// otherwise leaves the queue's marks as they are. Logs the resulting marks
// with "<nombre>::svc()=>iniciando con High %d Bytes" / "... Low ..." (75)
// and returns them.
Marcas_Cola ajusta_marcas_cola(Cola_Mensajes& cola, const char* seccion, const char* nombre);

// Logs "<prefijo>=> Count=%d, Bytes=%d" with the queue's message and byte
// counts, e.g. prefijo "LocalReader5000::svc()=>Q-HOST".
void registra_cola(int nivel, const char* prefijo, Cola_Mensajes& cola);
