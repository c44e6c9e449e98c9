// Opening a session, the first step of the session writer once it is
// connected, as its strategy's Apertura says: one client at a time (the
// listener is suspended), the local handler's id, the host reader started on
// the session's socket, the blocks queued before the session opened
// dropped, and the session opened for the local reader.
#include <ace/Message_Block.h>

#include "agent/config/bitacora.h"
#include "agent/host/reader_host_base.h"
#include "agent/host/writer_sesion.h"
#include "agent/proto/bloque_mensaje.h"

WriterSesion::Paso WriterSesion::abre_sesion() {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>ya fue iniciada la escucha local ..\n", hilo_.nombre_);
  // One client at a time: no further client is taken until the listener
  // watcher takes clients again (one that connects meanwhile waits).
  if (acceptor_2_ && estrategia_->apertura.suspende_escucha) acceptor_2_->suspende();
  // The local handler's id: the handler gives it as it opens, which is
  // usually done by now; the wait ends the moment it is given, and lasts ten
  // steps of paso_id_ms at most.
  if (estrategia_->apertura.espera_id) {
    hilo_.aviso_.espera(10 * hilo_.ajustes_.esperas.paso_id_ms, [this] { return hilo_.id_.load() != 0 || cortar_espera(); });
    if (hilo_.id_.load() == 0) {
      lg->log(0, "%s::Svc() ERROR LocalWriter no informó el id \n", hilo_.nombre_);
      hilo_.salir_ = true;
      return Paso::salida_flush;
    }
  }
  hilo_.renombra();
  // The host reader.
  ReaderHostBase* r = estrategia_->crea_reader(hilo_.enlace_.stream(), hilo_.ajustes_, local_writer_, this);
  if (!r) {
    lg->log(0, hilo_.rasgos_.reader_badalloc, hilo_.nombre_, "bad_alloc");
    hilo_.salir_ = true;
    return Paso::salida_flush;
  }
  lg->log(10, "%s::%s=>stream=%x", hilo_.nombre_, r->nombre(), static_cast<unsigned>(hilo_.enlace_.handle()));
  lg->log(10, "%s::%s=>QUEUES=%p %p ", hilo_.nombre_, r->nombre(), static_cast<void*>(cola_local_),
          static_cast<void*>(hilo_.msg_queue()));
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>se crea ReaderHost ..\n", hilo_.nombre_);
  if (!reader_.inicia(r, hilo_.id_.load())) return reader_fallido();
  reader_.espera_lista(estrategia_->apertura.reader_con_intentos);
  if (!descarta_previos()) return hilo_.salir_.load() ? Paso::salida_flush : Paso::salida;
  // Asked to end meanwhile: stop the reader and leave.
  if (hilo_.salir_.load()) {
    if (reader_.activo()) {
      hilo_.desconectar();
      hilo_.desconectado_ = true;
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>desconectar 11...\n", hilo_.nombre_);
      reader_.detiene(READER_DETENER, READER_DELETE);
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>reader =0 ...\n", hilo_.nombre_);
    }
    return Paso::salida_flush;
  }
  // In session: the local reader starts sending (woken if it waits).
  hilo_.enlace_.abre_sesion();
  hilo_.aviso_.avisa();
  habilita_directo();
  reintentos_ = 5;
  return Paso::decolar;
}

WriterSesion::Paso WriterSesion::reader_fallido() {
  QOR::qorLog* lg = bitacora();
  hilo_.desconectar();
  hilo_.desconectado_ = true;
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>se ejecuto desconectar 3...\n", hilo_.nombre_);
  lg->log(0, hilo_.rasgos_.reader_borrado, hilo_.nombre_);
  if (!estrategia_->apertura.sale_si_falla_reader) {
    // The writer connects again at once; a failed connect then ends it.
    hilo_.desconectado_ = false;
    return Paso::principal;
  }
  hilo_.salir_ = true;
  return Paso::salida_flush;
}

bool WriterSesion::descarta_previos() {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::svc=>MENSAJES PENDIENTES =%d\n", hilo_.nombre_, static_cast<int>(hilo_.msg_queue()->message_count()));
  while (!hilo_.msg_queue()->is_empty() && !hilo_.salir_.load()) {
    lg->log(10, "%s::svc=>MENSAJES PENDIENTES =%d\n", hilo_.nombre_, static_cast<int>(hilo_.msg_queue()->message_count()));
    ACE_Message_Block* mb = nullptr;
    ACE_Time_Value ya(ACE_Time_Value::zero);
    if (hilo_.getq(mb, &ya) == -1) {
      if (!hilo_.enlace_.conectado()) return false;
      break;
    }
    if (mb->msg_type() == MB_COLGAR) {
      lg->log(0, "%s::svc()=>Decolando STATUS WRITERERROR\n", hilo_.nombre_);
      hilo_.salir_ = true;
    } else if (mb->msg_type() == MB_ERROR_LECTOR) {
      lg->log(0, "%s::svc()=>Decolando STATUS READERERROR\n", hilo_.nombre_);
      hilo_.salir_ = true;
    }
    libera(mb);
  }
  return true;
}
