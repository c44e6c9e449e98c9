// LocalReaderBase - what every local reader shares: the thread that reads
// what one local client sends and puts it on the queue of the connection's
// host writer (cola_host). The record reader (LocalReader) and the
// fixed-record reader add only their reading loop (svc).
//
// Shared here:
//  - start (iniciar: thread, name, start barrier) and stop (detener: stop
//    flag, receive side shut so a blocked read returns, wait for the thread);
//  - the end of every reader (cierre): for the record reader a pause until
//    the session writer has sent what the reader queued; then the receive
//    side shut down, a reader error status to the host writer when the host
//    link is still up (the writer then ends the host session), then always a
//    hang-up, the last block the reader ever puts on that queue.
//
// The reader never owns the client's socket: the local connection handler
// (LocalWriter) does, and closes it only after detener() has returned.
#pragma once

#include <ace/Task.h>

#include <atomic>
#include <cstddef>

#include "agent/config/ajustes_conexion.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/hilos/interfaces.h"
#include "agent/hilos/salida_directa.h"
#include "libqor/task/wait_for_thread_activated.h"

class LocalReaderBase : public ACE_Task<ACE_MT_SYNCH>, public QOR::Wait_For_Thread_Activated {
 public:
  ~LocalReaderBase() override;

  // Starts the thread; names the reader "<clase><id>". 0, or the failure.
  int iniciar();
  // Stops the thread and waits for it. Always 0.
  int detener();

  const char* nombre() const { return nombre_; }

 protected:
  // `clase` is the name prefix ("LocalReader", "LocalReaderFix").
  LocalReaderBase(const char* clase, ACE_HANDLE socket, interface_msg_queue* cola_host, unsigned rol,
                  const AjustesConexion& ajustes, interface_conexion* conexion, interface_msg_queue* cola_writer,
                  int id);

  // End of the reader: logs "saliendo", optionally pauses up to `pausa_ms`
  // until the session writer is done with every block this reader queued
  // (the record reader lets its last bytes travel first), shuts the receive side,
  // sends the reader error status unless `resultado` is -3 or the host link
  // is down, then the hang-up; logs " FIN" and returns `resultado`.
  // `texto_mb6`/`texto_mb7` are the allocation-failure texts of the variant.
  int cierre(int resultado, int pausa_ms, const char* texto_mb6, const char* texto_mb7);

  // The host writer's queue (null when it has none).
  ColaMensajes* cola() { return cola_host_ ? cola_host_->getMsgQueue() : nullptr; }
  // Bytes of [p, p + n) written to the host directly: the session writer
  // allows it while nothing this reader queued waits for it (0 when not
  // allowed or when the send failed; the writer meets and reports that).
  size_t envia_directo(const unsigned char* p, size_t n) {
    const size_t ido = salida_ ? salida_->envia(p, n) : 0;
    suma(ajustes_.cuentas().bytes_al_host, ido);
    return ido;
  }
  // Counts a data block about to be queued for the session writer; from then
  // until the writer is done with it nothing goes directly.
  void marca(Bloque& b) {
    if (salida_) salida_->marca(b.get());
  }

  char clase_[16] = {};
  char nombre_[32] = {};
  int id_ = 0;
  ACE_HANDLE socket_;
  std::atomic<bool> salir_{false};
  // Set only by detener(): the handler is closing the connection.
  std::atomic<bool> detenido_{false};
  unsigned rol_;
  const AjustesConexion ajustes_;  // the connection's settings
  interface_msg_queue* cola_host_;
  interface_conexion* conexion_;
  interface_msg_queue* cola_writer_;
  // The session writer's direct path to the host (null when it has none).
  SalidaDirecta* salida_ = nullptr;
  // Counted as a connected local client (from iniciar() to the destructor).
  bool contado_ = false;
};
