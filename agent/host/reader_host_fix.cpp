/*
 * Runs the thread that moves what the host sends onto the local handler's queue. svc prepares the
 * read buffer and the buffered reader, tells the writer it is ready, then repeats one read and one
 * entrega. entrega turns the bytes into a block, checks the daily window and the session, and
 * queues the block within a time limit. A failure in either step breaks the loop, and both returns
 * of svc come after fin.
 */
#include "agent/host/reader_host_fix.h"

#include <ace/OS_NS_sys_time.h>
#include <ace/OS_NS_unistd.h>
#include <ace/SOCK_Stream.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/hilos/cola.h"
#include "agent/hilos/crea_o_nulo.h"
#include "agent/proto/reg_read_fix.h"
#include "libqor/log/qor_log.h"

namespace {


// The number the read traces have always carried.
constexpr int MARCA_LECTURA = 10055;
// Header wait when TIMEOUT is not positive (seconds).
constexpr int ESPERA_CABECERA_DEFECTO = 30;

}  // namespace

ReaderHostFix::ReaderHostFix(ACE_SOCK_Stream* stream, const AjustesConexion& ajustes, interface_msg_queue* local_writer,
                             interface_conexion* writer)
    : ReaderHostBase("ReaderHostFix", stream, ajustes, local_writer, writer) {}

int ReaderHostFix::svc() {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::svc()", nombre_);
  // A failed allocation is not acted on here: buffer_ stays null and the thread goes on until
  // marca_inicializado has woken the writer, and only then reports the error and ends.
  try {
    buffer_.reset(new unsigned char[REG_FIX_TRAMO]);
  } catch (const std::bad_alloc&) {
    buffer_.reset();
  }
  lg->log(10, "%s::pasosvc(00)", nombre_);
  arranque_.esperar_activacion();
  lg->log(10, "%s::pasosvc(000)", nombre_);

  const int timeout = ajustes_.timeout;
  // The header wait is five times TIMEOUT: 12 gives 60 seconds, while 0 or a negative value gives
  // 30.
  const ACE_Time_Value espera(timeout > 0 ? timeout * 5 : ESPERA_CABECERA_DEFECTO);
  lg->log(10, "%s::pasosvc(0000)", nombre_);
  lg->log(10, "%s::pasosvc(00000)", nombre_);
  lg->log(10, "%s::pasosvc(000000)", nombre_);
  lee_puertos();
  lg->log(10, "%s::pasosvc(0000000)", nombre_);
  if (buffer_) {
    // buffer_ doubles as the sign that both allocations worked, so dropping it here lets the
    // single test below cover the reader too.
    lector_.reset(crea_o_nulo<LectorFix>(handle_));
    if (!lector_) buffer_.reset();
  }
  marca_inicializado();
  if (!buffer_) {
    lg->log(0, "%s::Svc() badalloc Error new Mb3 %s\n", nombre_, "bad_alloc");
    fin("%s::svc()=>Error Enviando HangUp a (%p)");
    return 0;
  }

  while (!salir_.load()) {
    if (traza(lg, 10)) {
      lg->log(10, "%s::svc()=>recibiendo mensajes de host H=%d...", nombre_, static_cast<int>(handle_));
      lg->log(10, "%s::pasosvc2()", nombre_);
      lg->log(10, "%s::svc()=>lectura inicial por registro... H=%d", nombre_, MARCA_LECTURA);
      lg->log(10, "%s::svc()=>lectura por registro... H=%d", nombre_, static_cast<int>(handle_));
    }
    // Below the per-unit traces the plain units already read together go
    // to the handler as one data block (it logs each unit as before); a
    // block of records always travels alone.
    bool es_bloque = false;
    int longitud = 0;
    int unidades = 0;
    // Where the unit or run is: buffer_, or the reader's own buffer.
    const unsigned char* datos = buffer_.get();
    // The trace level is looked at on each pass. Both calls go through the same lector_, so bytes
    // it has read ahead are not lost when the level changes between two reads.
    const int rc = traza(lg, 10) ? lector_->lee(buffer_.get(), &espera, es_bloque, longitud, nombre_, timeout)
                                 : lector_->lee_tramo(buffer_.get(), REG_FIX_TRAMO, LectorFix::Tramo::planas,
                                                      &espera, unidades, nombre_, timeout, &datos);
    if (traza(lg, 10)) lg->log(10, "%s::pasosvc(3)", nombre_);
    if (rc > 0) {
      if (entrega(datos, rc) != 0) break;
      continue;
    }
    // A negative result is logged only when no stop was asked for, because a stop shuts the socket
    // and makes the blocked read return.
    if (rc == 0) {
      lg->log(0, "%s::svc()=>Desconexion\n", nombre_);
    } else if (!salir_.load()) {
      lg->log(0, "%s::svc()=>ERROR (%d) LEYENDO REGISTRO ZEV\n", nombre_, errno);
    }
    break;
  }
  fin("%s::svc()=>Error Enviando HangUp a (%p)");
  return 0;
}

int ReaderHostFix::entrega(const unsigned char* datos, int longitud) {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>antes crear bloque len%d..\n", nombre_, longitud);
  Bloque b = crea_bloque_datos(datos, static_cast<size_t>(longitud));
  if (!b) {
    lg->log(0, "%s::Svc() badalloc Error new Mb3 %s\n", nombre_, "bad_alloc");
    return -1;
  }
  traza_bloque_creado();
  if (traza(lg, 10)) lg->log(10, "%s::pasosvc(4)", nombre_);
  // The flag belongs to the whole process and is set by window checks such as
  // VentanaHost::marca_fuera; this thread does not look at the clock itself.
  if (w->out_of_hours.load()) {
    lg->log(0, "%s::svc()=>salir thread fuera horario", nombre_);
    return -1;
  }
  if (traza(lg, 10))
    lg->log(10, "%s::svc()=>recibiendo mensajes de host=>OK, H=%d, RC=%d, LONGITUD=%d", nombre_,
            static_cast<int>(handle_), longitud, longitud);
  if (!en_sesion()) {
    lg->log(0, "Sin conexion ");
    return -1;
  }
  if (traza(lg, 10)) lg->log(10, "%s::pasosvc5()", nombre_);
  ColaMensajes* cola = cola_local();
  if (traza(lg, 10) && cola) {
    char prefijo[64];
    std::snprintf(prefijo, sizeof prefijo, "%s::svc()=>Q-HOST", nombre_);
    registra_cola(10, prefijo, *cola);
  }
  if (encola_con_plazo(cola, b, time_queue_) != 0) {
    lg->log(0, "%s::svc()=>ERROR ENCOLANDO DATOS PARA LOCAL\n", nombre_);
    lg->dump(0, 0, b->rd_ptr(), b->length());
    return -1;
  }
  if (traza(lg, 10)) lg->log(10, "%s::pasosvc(6)", nombre_);
  return 0;
}

bool ReaderHostFix::en_sesion() {
  if (writer_ && writer_->conectado()) {
    sesion_vista_ = true;
    return true;
  }
  // Once sesion_vista_ is set there is no waiting: a missing session ends the reader at its next
  // unit.
  if (sesion_vista_ || !writer_) return false;
  // Polls every 10 ms, so the 5000 ms limit is 500 passes. Testing salir_ on each pass keeps a
  // stop from waiting out the whole limit.
  for (int ms = 0; ms < ESPERA_SESION_MS && !salir_.load(); ms += 10) {
    ACE_OS::sleep(ACE_Time_Value(0, 10000));
    if (writer_->conectado()) {
      sesion_vista_ = true;
      return true;
    }
  }
  return false;
}
