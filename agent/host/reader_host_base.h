// ReaderHostBase - what every host reader shares: the thread that reads what
// the central host sends on one host connection and puts it on the local
// connection handler's queue (local_writer).
//
// Shared here: construction on the writer's socket (the handle is copied: the
// writer closes the socket only after this reader has stopped), start
// (iniciar: name, thread, start barrier), stop (detener), the flags the writer
// watches (inicializado, terminado, respuesta_recibida; each change wakes
// the writer's aviso), and the end every reader takes (fin: a
// hang-up to the local handler, waiting for room, so the handler closes the
// client's connection). The variants give their reading loop.
#pragma once

#include <ace/Task.h>

#include <atomic>
#include <cstdint>

#include "agent/config/ajustes_conexion.h"
#include "agent/hilos/aviso.h"
#include "agent/hilos/interfaces.h"
#include "libqor/task/wait_for_thread_activated.h"

class ACE_SOCK_Stream;

class ReaderHostBase : public ACE_Task<ACE_MT_SYNCH> {
 public:
  ~ReaderHostBase() override;

  // Starts the thread. 0 or -1.
  int iniciar();
  // Sets salir and waits for the thread (the writer shuts the socket first,
  // which makes a blocked read return). 0.
  int detener();

  void set_id(int id) { id_ = id; }
  // The session writer's wake-up, given at each change of the flags below
  // (set before iniciar; the writer outlives the reader).
  void set_aviso(Aviso* aviso) { aviso_ = aviso; }
  // The thread has read its settings and is reading.
  bool inicializado() const { return inicializado_.load(); }
  // The thread has left its loop.
  bool terminado() const { return terminado_.load(); }
  // The host has answered the presentation on this connection.
  bool respuesta_recibida() const { return respuesta_.load(); }
  // Local port of the host connection (0 until the thread has read it).
  int puerto_local() const { return puerto_local_.load(); }
  const char* nombre() const { return nombre_; }

 protected:
  // `stream`: the session writer's host socket; `local_writer`: the local
  // handler (whose queue this reader fills); `writer`: the session writer.
  ReaderHostBase(const char* clase, ACE_SOCK_Stream* stream, const AjustesConexion& ajustes,
                 interface_msg_queue* local_writer, interface_conexion* writer);

  // The end of the reading loop: sets salir and terminado, sends the hang-up
  // to the local handler (deactivating its queue when it stays full for
  // TIME_QUEUE seconds), logs " FIN". `texto_error`: the line when the
  // hang-up cannot be queued (%s name, %p queue).
  void fin(const char* texto_error = "%s::svc()=>ERROR Enviando HangUp a (%p)");
  // Reads the socket's remote and local ports (puerto_remoto_, puerto_local_)
  // and logs them.
  void lee_puertos();
  // The step traces (300) of a data block made for the local handler.
  void traza_bloque_creado();
  // The thread has read its settings / the host's reply to the presentation
  // has been taken: the flag is set and the writer woken.
  void marca_inicializado();
  void marca_respuesta();
  // The local handler's queue, taken once at construction: the handler may
  // already be inside its destructor (waiting for this session to end) when
  // the last blocks and the hang-up are put on it.
  ColaMensajes* cola_local() { return cola_local_; }

  std::atomic<bool> terminado_{false};
  std::atomic<bool> inicializado_{false};
  std::atomic<bool> respuesta_{false};
  Aviso* aviso_ = nullptr;
  int id_ = 0;
  std::atomic<int> puerto_local_{0};
  int puerto_remoto_ = 0;
  char clase_[16] = {};
  char nombre_[32] = {};
  const AjustesConexion ajustes_;  // the connection's settings
  const int time_queue_;  // seconds a unit may wait for room on the local queue
  ACE_SOCK_Stream* stream_;
  ACE_HANDLE handle_;
  ColaMensajes* cola_local_;
  interface_conexion* writer_;
  std::atomic<bool> salir_{false};
  QOR::Wait_For_Thread_Activated arranque_;
};
