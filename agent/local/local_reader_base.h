// LocalReaderBase - what every local reader shares: the thread that reads
// what one local client sends and puts it on the queue of the connection's
// host writer (the session writer). The record reader (LocalReader) and the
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
  // `clase` is the name prefix ("LocalReader", "LocalReaderFix"); `socket`
  // the client's; `escritor` the session writer (its link state, the queue
  // this reader fills and its direct path to the host); `id` the client's
  // port.
  LocalReaderBase(const char* clase, ACE_HANDLE socket, interface_conexion* escritor, const AjustesConexion& ajustes,
                  int id);

  // End of the reader: logs "saliendo", optionally pauses up to `pausa_ms`
  // until the session writer is done with every block this reader queued
  // (the record reader lets its last bytes travel first), shuts the receive side,
  // sends the reader error status unless `resultado` is -3 or the host link
  // is down, then the hang-up; logs " FIN" and returns `resultado`.
  // `texto_mb6`/`texto_mb7` are the allocation-failure texts of the variant.
  int cierre(int resultado, int pausa_ms, const char* texto_mb6, const char* texto_mb7);

  // The host writer's queue (null when it has none).
  ColaMensajes* cola() { return entrega_.cola(); }
  // The end of a failed entrega_ step: logs `texto_memoria` (name,
  // "bad_alloc") or `texto_cola` (name, `puerto`), sets salir_. -1.
  int fallo_entrega(EntregaDirecta::Resultado r, const char* texto_memoria, const char* texto_cola, int puerto = 0);

  char clase_[16] = {};
  char nombre_[32] = {};
  int id_ = 0;
  ACE_HANDLE socket_;
  std::atomic<bool> salir_{false};
  // Set only by detener(): the handler is closing the connection.
  std::atomic<bool> detenido_{false};
  const AjustesConexion ajustes_;  // the connection's settings
  interface_conexion* conexion_;
  // The session writer's direct path to the host (null when it has none).
  SalidaDirecta* salida_ = nullptr;
  // Data for the host: straight to it while nothing this reader queued waits
  // for the session writer, else on the writer's queue.
  EntregaDirecta entrega_;
  // Counted as a connected local client (from iniciar() to the destructor).
  bool contado_ = false;
};
