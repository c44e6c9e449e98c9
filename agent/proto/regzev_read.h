// REGZEV_Read - the availability read of the local reader and the host
// reader: takes whatever is pending on the socket (at least 5 bytes, at most
// 65536) in one call. Splitting the bytes into units is the caller's job
// (agent/proto/unidad.h).
#pragma once

#include <ace/Time_Value.h>
#include <ace/os_include/os_netdb.h>
#include <ace/os_include/sys/os_types.h>

#include <cstddef>

// Most bytes one call reads; the caller's buffer must hold this many.
constexpr size_t REGZEV_MAX_LECTURA = 65536;
// Result on a read time-out (the connection stays usable).
constexpr int REGZEV_TIMEOUT = -2;

// Reads into `buffer` everything pending on `socket` (5 bytes when nothing is
// pending), waiting at most `espera` for each wait for data unless
// `sin_espera` is set or `espera` is null.
//
// Returns (and stores in `resultado`):
//   > 0  the number of bytes read, except
//     1  when the bytes read begin with a heartbeat;
//     0  the peer closed the connection;
//    -2  a read time-out before any byte arrived;
//   < 0  (other) a socket error.
// `leidos`, when given, receives the number of bytes placed in `buffer` (0
// when nothing was read). With a heartbeat it may exceed 5: the caller drops
// the five heartbeat bytes and handles the rest as usual. Bytes that arrived
// before a time-out or a close are returned, never dropped.
int REGZEV_Read(void* buffer, ACE_HANDLE socket, int& resultado, const ACE_Time_Value* espera,
                const char* nombre, bool sin_espera = false, int* leidos = nullptr);
