// REG_ReadFix - the header-then-body read of the fixed-record connections: a
// 20-byte header, the total length derived from it (agent/proto/unidad.h,
// longitud_fix), then the rest of the unit.
#pragma once

#include <ace/Time_Value.h>
#include <ace/os_include/sys/os_types.h>

// Room the caller's buffer needs.
constexpr int REG_FIX_MAX = 9993;
// Body wait used when TIMEOUT is not positive (seconds).
constexpr int REG_FIX_ESPERA_MINIMA = 1;

// Reads one unit into `buffer`. The header read waits `espera` for each wait
// for data (without limit when null) and is retried after every time-out,
// keeping the header bytes already read; it ends only on data, close, error
// or a process stop request. The body waits TIMEOUT x 5 seconds (TIMEOUT read
// from `seccion`; 1 second when TIMEOUT <= 0).
//
// Returns (and stores in `longitud`): the unit's total length (>= 20); 0 when
// the peer closed; -1 when the header gives an invalid length (the header is
// consumed: the connection is lost); otherwise the short count or error value
// of the last socket read. `es_bloque` receives (byte 4 == 1).
int REG_ReadFix(void* buffer, ACE_HANDLE socket, const ACE_Time_Value* espera, bool& es_bloque,
                int& longitud, const char* nombre, const char* seccion);
