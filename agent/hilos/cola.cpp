/*
 * Puts blocks on the task queues and takes them off, and sets and logs the queues' water marks.
 * The enqueue helpers differ only in the deadline they build; all of them end in encola(), which
 * checks its arguments and moves ownership of the block. On the consumer side, the head block can
 * be looked at or removed without waiting for one to arrive.
 */
#include "agent/hilos/cola.h"

#include <ace/OS_NS_sys_time.h>
#include <cerrno>

#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "libqor/log/qor_log.h"

namespace {

// The one enqueue of the agent: priority 0 keeps the order of arrival.
// `plazo` is absolute; null waits without limit.
int encola(ColaMensajes* cola, Bloque& bloque, ACE_Time_Value* plazo) {
  if (!cola || !bloque) {
    errno = EINVAL;
    return -1;
  }
  bloque->msg_priority(0);
  // The Bloque keeps ownership during the attempt, so on failure the caller still holds the block
  // and can retry or drop it.
  if (cola->enqueue_prio(bloque.get(), plazo) == -1) return -1;
  bloque.release();  // the queue owns it now
  return 0;
}

}  // namespace

int encola_o_espera(ColaMensajes* cola, Bloque& bloque) { return encola(cola, bloque, nullptr); }

int encola_con_plazo(ColaMensajes* cola, Bloque& bloque, int segundos) {
  ACE_Time_Value plazo = ACE_OS::gettimeofday() + ACE_Time_Value(segundos);
  return encola(cola, bloque, &plazo);
}

int encola_o_rechaza(ColaMensajes* cola, Bloque& bloque) {
  ACE_Time_Value plazo(ACE_Time_Value::zero);
  return encola(cola, bloque, &plazo);
}

int encola_colgar(ColaMensajes* cola, Bloque& bloque) { return encola_con_plazo(cola, bloque, PLAZO_COLGAR_S); }

int encola_hasta(ColaMensajes* cola, Bloque& bloque, const ACE_Time_Value& plazo_absoluto) {
  // A local copy, because encola() takes a pointer to a non-const time.
  ACE_Time_Value plazo(plazo_absoluto);
  return encola(cola, bloque, &plazo);
}

ACE_Message_Block* mira_cabeza(ColaMensajes& cola) {
  if (cola.is_empty()) return nullptr;
  ACE_Message_Block* mb = nullptr;
  ACE_Time_Value ya(ACE_Time_Value::zero);
  // The expired deadline makes the call return at once if the queue has emptied since the check
  // above.
  return cola.peek_dequeue_head(mb, &ya) == -1 ? nullptr : mb;
}

ACE_Message_Block* toma_cabeza(ColaMensajes& cola) {
  if (cola.is_empty()) return nullptr;
  ACE_Message_Block* mb = nullptr;
  ACE_Time_Value ya(ACE_Time_Value::zero);
  return cola.dequeue_head(mb, &ya) == -1 ? nullptr : mb;
}

MarcasCola ajusta_marcas_cola(ColaMensajes& cola, const AjustesConexion& ajustes, const char* nombre) {
  const int alta = ajustes.cola_alta;
  if (alta > 0) {
    const int baja = ajustes.cola_baja;
    cola.high_water_mark(static_cast<size_t>(alta));
    // A negative LOW cast to size_t would become a huge mark, hence the 0.
    cola.low_water_mark(baja > 0 ? static_cast<size_t>(baja) : 0);
  }
  // Read back from the queue, so the log and the result show the marks in force even when HIGH was
  // not set.
  MarcasCola m{cola.high_water_mark(), cola.low_water_mark()};
  QOR::qorLog* lg = bitacora();
  lg->log(75, "%s::svc()=>iniciando con High %d Bytes\n", nombre, static_cast<int>(m.alta));
  lg->log(75, "%s::svc()=>iniciando con Low %d Bytes\n", nombre, static_cast<int>(m.baja));
  return m;
}

void registra_cola(int nivel, const char* prefijo, ColaMensajes& cola) {
  QOR::qorLog* lg = bitacora();
  // The level is tested first, so the counts are not fetched for a line that is not wanted.
  if (lg->nivel >= nivel)
    lg->log(nivel, "%s=> Count=%d, Bytes=%d", prefijo, static_cast<int>(cola.message_count()),
            static_cast<int>(cola.message_bytes()));
}
