/*
 * Applies configured options to a socket and logs what the system then holds. Options set by name
 * go through a fixed table giving their level and number; the three keep-alive times are in it
 * too, but marked as not settable that way. Those times are applied by the keep-alive function,
 * after it has switched keep-alive on. The by-name path shows failures only in its log line, while
 * the keep-alive path also returns them.
 */
#include "agent/com/opciones_socket.h"

#include <ace/OS_NS_sys_socket.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "agent/config/bitacora.h"
#include "libqor/log/qor_log.h"
#include "libqor/util/utilidades.h"

namespace {

// One known option: its name, code, and the socket level/option it maps to
// (nivel -1: nothing is set through SetTcpOption).
struct Opcion {
  const char* nombre;
  int codigo;
  int nivel;
  int opcion;
};

// The table is constant data, initialised before any thread runs.
const Opcion OPCIONES[] = {
    {"TCP_SNDBUF", 0, SOL_SOCKET, SO_SNDBUF},     {"TCP_RCVBUF", 1, SOL_SOCKET, SO_RCVBUF},
    {"TCP_KEEPALIVE", 2, SOL_SOCKET, SO_KEEPALIVE}, {"TCP_KEEPIDLE", 3, -1, 0},
    {"TCP_KEEPINTVL", 4, -1, 0},                  {"TCP_KEEPCNT", 5, -1, 0},
    {"TCP_NODELAY", 6, IPPROTO_TCP, TCP_NODELAY},
};

// Names must match exactly, case included. The result points into the constant table, so it stays
// valid; null marks an unknown name, which the caller logs but does not set.
const Opcion* busca(const char* nombre) {
  for (const Opcion& o : OPCIONES)
    if (std::strcmp(o.nombre, nombre) == 0) return &o;
  return nullptr;
}

// Current value of an option; -1 when it cannot be read.
int lee(ACE_HANDLE h, const Opcion& o) {
  int v = 0;
  socklen_t l = sizeof v;
  // ACE's wrapper takes the length as int*, hence the second cast.
  if (ACE_OS::getsockopt(h, o.nivel, o.opcion, reinterpret_cast<char*>(&v), reinterpret_cast<int*>(&l)) == -1)
    return -1;
  return v;
}

}  // namespace

int SetTcpOption(ACE_HANDLE handle, const char* nombre, const OpcionesSocket& opciones) {
  QOR::qorLog* lg = bitacora();
  const ValorAjuste* configurado = opciones.valor(nombre);
  const std::string valor = configurado ? configurado->texto : std::string();
  lg->log(10, "SetTcpOption=>IDENT=%s, KEY=%s VALUE=%s\n", opciones.seccion.c_str(), nombre, valor.c_str());
  const Opcion* o = busca(nombre);
  const bool aplicable = o && o->nivel != -1;

  if (!valor.empty()) {
    // Stays 0 when the name is unknown or not settable here; -1 means that setting or reading back
    // failed.
    int establecido = 0;
    if (aplicable) {
      int v = std::atoi(valor.c_str());
      // The value is read back because the system may adjust it: Linux doubles buffer sizes, so a
      // request for 65536 can be logged as 131072.
      if (ACE_OS::setsockopt(handle, o->nivel, o->opcion, reinterpret_cast<const char*>(&v), sizeof v) == -1)
        establecido = -1;
      else
        establecido = lee(handle, *o);
    }
    lg->log(10, "SetTcpOption=>HANDLE=%d, OPCION=%s VALOR-REQUERIDO=%s VALOR-ESTABLECIDO=%d\n",
            static_cast<int>(handle), nombre, valor.c_str(), establecido);
  } else {
    const int actual = aplicable ? lee(handle, *o) : 0;
    lg->log(10, "SetTcpOption=>HANDLE=%d, OPCION=%s VALOR-ESTABLECIDO=%d\n", static_cast<int>(handle), nombre,
            actual);
  }
  return 0;
}

int SetKeepaliveOptions(ACE_HANDLE handle, const OpcionesSocket& opciones) {
  // A missing key and a configured 0 both give 0 here, and so leave the system's default in place.
  const int idle = opciones.keepidle.entero();
  const int intvl = opciones.keepintvl.entero();
  const int cnt = opciones.keepcnt.entero();

  // Keep-alive on; the per-socket times and probe count only when configured
  // (the system refuses 0 and keeps its own defaults then).
  int rc = 0;
  const int on = 1;
  if (ACE_OS::setsockopt(handle, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<const char*>(&on), sizeof on) == -1)
    rc = -1;
  // Each later step runs only while rc is 0, so the first failure ends the sequence and its errno
  // is still intact when it is read below.
  if (rc == 0 && idle > 0 &&
      ACE_OS::setsockopt(handle, IPPROTO_TCP, TCP_KEEPIDLE, reinterpret_cast<const char*>(&idle), sizeof idle) == -1)
    rc = -1;
  if (rc == 0 && intvl > 0 &&
      ACE_OS::setsockopt(handle, IPPROTO_TCP, TCP_KEEPINTVL, reinterpret_cast<const char*>(&intvl),
                         sizeof intvl) == -1)
    rc = -1;
  if (rc == 0 && cnt > 0 &&
      ACE_OS::setsockopt(handle, IPPROTO_TCP, TCP_KEEPCNT, reinterpret_cast<const char*>(&cnt), sizeof cnt) == -1)
    rc = -1;

  if (rc == -1) {
    // Copied at once, since later library calls may overwrite errno.
    const int e = errno;
    std::printf("WSAioclt=>RC=%d, onoff=%d, keepalive_time=%d, keepalive_interval=%d %s\n", -1, 0, 0, 0,
                errno_texto(e).c_str());
    std::fflush(stdout);
  }
  // These are the configured values, logged even when a step failed or a value was skipped.
  bitacora()->log(10, "SetKeepaliveOptions=>HANDLE=%d, TCP_KEEPIDLE=%d, TCP_KEEPINTVL=%d, TCP_KEEPCNT=%d\n",
                  static_cast<int>(handle), idle, intvl, cnt);
  return rc;
}

void TrazaBuffersSocket(ACE_HANDLE handle, const char* quien, const char* paso) {
  // The results of the calls are not tested; a size that cannot be read is logged as 0.
  int rcv = 0, snd = 0;
  int len = sizeof rcv;
  ACE_OS::getsockopt(handle, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&rcv), &len);
  // getsockopt writes the length back, so it is set again before the second call.
  len = sizeof snd;
  ACE_OS::getsockopt(handle, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&snd), &len);
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::%s()=>SO_RCVBUF=%d\n", quien, paso, rcv);
  lg->log(10, "%s::%s()=>SO_SNDBUF=%d\n", quien, paso, snd);
}
