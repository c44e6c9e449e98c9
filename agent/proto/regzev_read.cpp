#include "agent/proto/regzev_read.h"

#include <ace/ACE.h>
#include <ace/OS_NS_errno.h>
#include <ace/OS_NS_stropts.h>
#include <cerrno>

#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "agent/proto/unidad.h"
#include "libqor/log/qor_log.h"
#include "libqor/util/utilidades.h"

namespace {
const char ETIQUETA[] = "\tREGZEV_Read";
}

int REGZEV_Read(void* buffer, ACE_HANDLE socket, int& resultado, const ACE_Time_Value* espera,
                const char* nombre, bool sin_espera, int* leidos) {
  QOR::qorLog* lg = bitacora();
  const int nivel = lg->nivel;
  if (leidos) *leidos = 0;

  // Read size: what is pending, 5 when nothing is, at most 65536.
  errno = 0;
  int pendientes = 0;
  size_t a_leer = LONGITUD_LATIDO;
  int error_consulta = 0;
  if (ACE_OS::ioctl(socket, FIONREAD, &pendientes) == -1) {
    error_consulta = errno;
  } else if (pendientes > 0) {
    a_leer = static_cast<size_t>(pendientes) < REGZEV_MAX_LECTURA ? static_cast<size_t>(pendientes)
                                                                  : REGZEV_MAX_LECTURA;
  }
  if (nivel >= 400) lg->log(400, "%s=%s>bytes por leer [%d] \n", nombre, ETIQUETA, static_cast<int>(a_leer));

  if (nivel >= 75)
    lg->log(75, "%s=%s>LEYENDO HEADER [HANDLE=%d] [BYTES=%d]...%s timeout\n", nombre, ETIQUETA,
            static_cast<int>(socket), static_cast<int>(a_leer), sin_espera ? "sin" : "con");
  if (nivel >= 200) lg->log(200, "%s=%s>LEYENDO DEL [HANDLE=%d] RC=%d...\n", nombre, ETIQUETA, static_cast<int>(socket), 0);

  // Exactly a_leer bytes, each wait bounded by `espera` unless told not to.
  const ACE_Time_Value* limite = (sin_espera || !espera) ? nullptr : espera;
  size_t transferidos = 0;
  errno = error_consulta;
  ssize_t n = ACE::recv_n(socket, buffer, a_leer, limite, &transferidos);
  const int error = errno;

  // Bytes that arrived before a time-out or a close are the caller's data:
  // hand them over now; the time-out or the close shows on the next call.
  if (n <= 0 && transferidos > 0) n = static_cast<ssize_t>(transferidos);

  int rc;
  if (n > 0) {
    // A heartbeat at the start of what was read.
    rc = static_cast<int>(n);
    if (leidos) *leidos = rc;
    if (n >= static_cast<ssize_t>(LONGITUD_LATIDO) && es_latido(static_cast<const unsigned char*>(buffer))) {
      if (nivel >= 75) lg->log(75, "%s=>latido KOR ...\n", nombre);
      rc = 1;
    }
  } else if (n == 0) {
    if (nivel >= 200) lg->log(200, "%s=%s=>desconexion\n", nombre, ETIQUETA);
    rc = 0;
  } else {
    // Time-outs give -2 and leave the connection usable.
    const int e = error;
    const bool timeout = e == ETIME || e == EWOULDBLOCK || e == EAGAIN || (e == ETIMEDOUT && sin_espera);
    if (timeout) {
      if (nivel >= 200) lg->log(200, "%s=>TIMEOUT EN LECTURA ..REINTENTANDO\n", ETIQUETA);
      rc = REGZEV_TIMEOUT;
    } else {
      lg->log(0, "%s=%s>ERROR RECIBIENDO HEADER RC=%d %s\n", nombre, ETIQUETA, static_cast<int>(n),
              errno_texto(e).c_str());
      rc = static_cast<int>(n);
    }
    errno = e;
  }

  if (nivel >= 75)
    lg->log(75, "%s=%s>RECIBIDOS [HANDLE=%d] [BYTES=%d]...\n", nombre, ETIQUETA, static_cast<int>(socket),
            static_cast<int>(n));
  resultado = rc;
  return rc;
}
