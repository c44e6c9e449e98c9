/*
 * Turns a timed dequeue into a heartbeat clock. decola() waits until an absolute deadline, and on
 * each timeout vencido() either confirms the heartbeat or moves the deadline past the latest
 * direct send.
 */
#include "agent/host/latido_host.h"

#include <ace/OS_NS_sys_time.h>

#include <cerrno>

#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "agent/hilos/salida_directa.h"

namespace {

bool plazo_agotado(int error) { return error == EWOULDBLOCK || error == ETIME || error == EAGAIN; }

}  // namespace

int LatidoHost::decola(ColaMensajes& cola, ACE_Message_Block*& mb, bool& latido) {
  latido = false;
  if (intervalo_ <= 0) return cola.dequeue_head(mb);
  st_wrk* w = st_wrk::instancia();
  // Cleared so that an old timeout code cannot pass for this dequeue's result.
  errno = 0;
  ACE_Time_Value inicio = ACE_OS::gettimeofday();
  ACE_Time_Value plazo = inicio + ACE_Time_Value(intervalo_);
  int rc = cola.dequeue_head(mb, &plazo);
  while (rc == -1 && plazo_agotado(errno) && !w->stop_requested.load() && !vencido(plazo))
    rc = cola.dequeue_head(mb, &plazo);
  if (rc == -1 && !w->stop_requested.load()) {
    const int error = errno;
    bitacora()->log(10, "%s::svc()=> timing ... %lu/%lu/%ld, errno=%d\n", nombre_,
                    static_cast<unsigned long>(inicio.msec()), static_cast<unsigned long>(plazo.msec()),
                    static_cast<long>(plazo.msec() - inicio.msec()), error);
    if (plazo_agotado(error)) latido = true;
  }
  return rc;
}

bool LatidoHost::vencido(ACE_Time_Value& plazo) const {
  const long long ultimo = salida_.ultimo_envio_ms();
  if (ultimo == 0) return true;
  // With a 30-second interval and a direct send 12 seconds ago, 18000 ms remain and the deadline
  // becomes 18 seconds from now. The long long factor keeps the product from overflowing int.
  const long long resta = ultimo + intervalo_ * 1000LL - SalidaDirecta::ahora_ms();
  if (resta <= 0) return true;
  plazo = ACE_OS::gettimeofday() + ACE_Time_Value(static_cast<time_t>(resta / 1000),
                                                  static_cast<suseconds_t>((resta % 1000) * 1000));
  return false;
}
