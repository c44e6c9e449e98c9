// Opening a session, the first step of the session writer once it is
// connected: one client at a time (the listener is suspended), the local
// handler's id, the host reader started on the session's socket, the blocks
// queued before the session opened dropped, and the session opened for the
// local reader.
#include <ace/Message_Block.h>

#include "agent/config/bitacora.h"
#include "agent/host/reader_host_base.h"
#include "agent/host/writer_sesion.h"
#include "agent/proto/bloque_mensaje.h"

WriterSesion::Paso WriterSesion::abre_sesion() {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>ya fue iniciada la escucha local ..\n", nombre_);
  // One client at a time: no further client is taken until the listener
  // watcher takes clients again (one that connects meanwhile waits).
  if (acceptor_2_ && rasgos_.cierra_acceptor_2) acceptor_2_->suspende();
  // The local handler's id: the handler gives it as it opens, which is
  // usually done by now; the wait ends the moment it is given, and lasts ten
  // steps of paso_id_ms at most.
  if (rasgos_.espera_id) {
    aviso_.espera(10 * ajustes_.esperas.paso_id_ms, [this] { return id_.load() != 0 || cortar_espera(); });
    if (id_.load() == 0) {
      lg->log(0, "%s::Svc() ERROR LocalWriter no informó el id \n", nombre_);
      salir_ = true;
      return Paso::salida_flush;
    }
  }
  renombra();
  // The host reader.
  ReaderHostBase* r = crea_reader();
  if (!r) {
    lg->log(0, rasgos_.reader_badalloc, nombre_, "bad_alloc");
    salir_ = true;
    return Paso::salida_flush;
  }
  lg->log(10, "%s::%s=>stream=%x", nombre_, r->nombre(), static_cast<unsigned>(enlace_.handle()));
  lg->log(10, "%s::%s=>QUEUES=%p %p ", nombre_, r->nombre(), static_cast<void*>(cola_local_),
          static_cast<void*>(msg_queue()));
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>se crea ReaderHost ..\n", nombre_);
  if (!reader_.inicia(r, id_.load())) return reader_fallido();
  reader_.espera_lista(rasgos_.espera_reader_inicializado);
  if (!descarta_previos()) return salir_.load() ? Paso::salida_flush : Paso::salida;
  // Asked to end meanwhile: stop the reader and leave.
  if (salir_.load()) {
    if (reader_.activo()) {
      desconectar();
      desconectado_ = true;
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>desconectar 11...\n", nombre_);
      reader_.detiene("%s::svc()=>>reader detener ...\n", "%s::svc()=>>reader delete ...\n");
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>reader =0 ...\n", nombre_);
    }
    return Paso::salida_flush;
  }
  // In session: the local reader starts sending (woken if it waits).
  enlace_.abre_sesion();
  aviso_.avisa();
  habilita_directo();
  reintentos_ = 5;
  return Paso::decolar;
}

WriterSesion::Paso WriterSesion::reader_fallido() {
  QOR::qorLog* lg = bitacora();
  desconectar();
  desconectado_ = true;
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>se ejecuto desconectar 3...\n", nombre_);
  lg->log(0, rasgos_.reader_borrado, nombre_);
  if (!rasgos_.salir_si_falla_reader) {
    // The writer connects again at once; a failed connect then ends it.
    desconectado_ = false;
    return Paso::principal;
  }
  salir_ = true;
  return Paso::salida_flush;
}

bool WriterSesion::descarta_previos() {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::svc=>MENSAJES PENDIENTES =%d\n", nombre_, static_cast<int>(msg_queue()->message_count()));
  while (!msg_queue()->is_empty() && !salir_.load()) {
    lg->log(10, "%s::svc=>MENSAJES PENDIENTES =%d\n", nombre_, static_cast<int>(msg_queue()->message_count()));
    ACE_Message_Block* mb = nullptr;
    ACE_Time_Value ya(ACE_Time_Value::zero);
    if (getq(mb, &ya) == -1) {
      if (!enlace_.conectado()) return false;
      break;
    }
    if (mb->msg_type() == MB_COLGAR) {
      lg->log(0, "%s::svc()=>Decolando STATUS WRITERERROR\n", nombre_);
      salir_ = true;
    } else if (mb->msg_type() == MB_ERROR_LECTOR) {
      lg->log(0, "%s::svc()=>Decolando STATUS READERERROR\n", nombre_);
      salir_ = true;
    }
    libera(mb);
  }
  return true;
}
