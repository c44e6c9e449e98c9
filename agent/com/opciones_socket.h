// Socket options from the configuration, applied to connected sockets by the
// local connection handler and the host writers.
#pragma once

#include <ace/os_include/sys/os_types.h>

#include "agent/config/ajustes_conexion.h"

// Sets the socket option named `nombre` (TCP_SNDBUF, TCP_RCVBUF,
// TCP_KEEPALIVE, TCP_NODELAY) to the value configured under that name in
// `opciones` and logs the requested and the established value; when the key is
// missing only logs the current value. TCP_KEEPIDLE, TCP_KEEPINTVL and
// TCP_KEEPCNT set nothing here (see SetKeepaliveOptions). Always 0.
int SetTcpOption(ACE_HANDLE handle, const char* nombre, const OpcionesSocket& opciones);

// Switches keep-alive on with the configured TCP_KEEPIDLE (idle seconds before
// the first probe), TCP_KEEPINTVL (seconds between probes) and TCP_KEEPCNT
// (probes), each applied when greater than 0. 0, or -1 when the system call
// fails.
int SetKeepaliveOptions(ACE_HANDLE handle, const OpcionesSocket& opciones);

// Logs (level 10) the socket's receive and send buffer sizes as
// "<quien>::<paso>()=>SO_RCVBUF=<n>" and "...SO_SNDBUF=<n>".
void TrazaBuffersSocket(ACE_HANDLE handle, const char* quien, const char* paso);
