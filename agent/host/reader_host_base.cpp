/*
 * Holds what the host readers share: thread start and stop, port lookup, state marks and the
 * closing hang-up. The owner calls iniciar() and later detener(); the thread's svc() reports back
 * through the marks, each setting its flag before signalling aviso_, so a woken wait finds the new
 * state. fin() closes the reader's work and tells the local handler through its queue.
 */
#include "agent/host/reader_host_base.h"

#include <ace/INET_Addr.h>
#include <ace/SOCK_Stream.h>

#include <cstdio>

#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/hilos/cola.h"
#include "libqor/log/qor_log.h"
#include "libqor/util/utilidades.h"

// A null stream gives an invalid handle and a null local_writer a null queue; later steps test for
// both.
ReaderHostBase::ReaderHostBase(const char* clase, ACE_SOCK_Stream* stream, const AjustesConexion& ajustes,
                               interface_msg_queue* local_writer, interface_conexion* writer)
    : ajustes_(ajustes),
      time_queue_(ajustes.time_queue),
      stream_(stream),
      handle_(stream ? stream->get_handle() : ACE_INVALID_HANDLE),
      cola_local_(local_writer ? local_writer->getMsgQueue() : nullptr),
      writer_(writer) {
  std::snprintf(clase_, sizeof clase_, "%s", clase);
  std::snprintf(nombre_, sizeof nombre_, "%s", clase);
}

ReaderHostBase::~ReaderHostBase() = default;

int ReaderHostBase::iniciar() {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::iniciar()", nombre_);
  // Named before the thread exists, so the thread never sees the name change.
  std::snprintf(nombre_, sizeof nombre_, "%s%d", clase_, id_);
  // THR_JOINABLE is what lets wait() in detener() join the thread.
  if (activate(THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED, 1) == -1) {
    lg->log(0, "%s::iniciar()=>ERROR ACTIVANDO THREAD %s\n", nombre_, errno_texto().c_str());
    return -1;
  }
  arranque_.esperar_activacion();
  return 0;
}

// Sets the stop flag and blocks until svc() has returned, so it must not be called from the
// reader's own thread, which would wait for itself.
int ReaderHostBase::detener() {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s=>detener()>>>%d H=%d", nombre_, static_cast<int>(thr_count()), static_cast<int>(handle_));
  salir_ = true;
  wait();
  lg->log(10, "%s=>detener()<<<%d FIN", nombre_, static_cast<int>(thr_count()));
  return 0;
}

void ReaderHostBase::lee_puertos() {
  ACE_INET_Addr remoto, local;
  // Without a stream both addresses keep their default values, and the ports are taken from those.
  if (stream_) {
    stream_->get_remote_addr(remoto);
    stream_->get_local_addr(local);
  }
  puerto_remoto_ = remoto.get_port_number();
  puerto_local_ = local.get_port_number();
  bitacora()->log(10, "%s::svc()=>puerto remoto %d..%d.", nombre_, puerto_remoto_, puerto_local_.load());
}

void ReaderHostBase::traza_bloque_creado() {
  QOR::qorLog* lg = bitacora();
  // One level test covers the four lines, sparing the calls for each block when tracing is off.
  if (lg->nivel < 300) return;
  lg->log(300, "%s::svc()=>despues crear bloque ..\n", nombre_);
  lg->log(300, "%s::svc()=>se asigna tipo mb_data ..\n", nombre_);
  lg->log(300, "%s::svc()=>copy ptr al bloque ..\n", nombre_);
  lg->log(300, "%s::svc()=>update workspace ..\n", nombre_);
}

void ReaderHostBase::marca_inicializado() {
  inicializado_ = true;
  if (aviso_) aviso_->avisa();
}

void ReaderHostBase::marca_respuesta() {
  respuesta_ = true;
  if (aviso_) aviso_->avisa();
}

void ReaderHostBase::fin(const char* texto_error) {
  QOR::qorLog* lg = bitacora();
  // Both flags are set before the signal, so waits for readiness or for the reply end now, not
  // after the hang-up's possible wait on the queue.
  salir_ = true;
  terminado_ = true;
  if (aviso_) aviso_->avisa();
  lg->log(10, "%s::svc()=>Reader inicializado en true ..\n", nombre_);
  ColaMensajes* cola = cola_local();
  Bloque colgar = crea_bloque_vacio(MB_COLGAR);
  lg->log(10, "%s::svc()=>Enviando HangUp a (%p)", nombre_, static_cast<void*>(cola));
  // The hang-up waits TIME_QUEUE seconds like the data. A queue still full
  // then belongs to a handler stuck on a client that does not read: the
  // queue is deactivated, which ends the handler's wait and its write.
  const int plazo = ajustes_.time_queue;
  // The tests run left to right, so the queueing is tried only with a block and a queue at hand. A
  // block that could not be created also deactivates the queue, since the handler would otherwise
  // get no sign of the end.
  if (!colgar || !cola || encola_con_plazo(cola, colgar, plazo) != 0) {
    lg->log(0, texto_error, nombre_, static_cast<void*>(cola));
    if (cola) cola->deactivate();
  }
  lg->log(10, "%s::svc() FIN", nombre_);
}
