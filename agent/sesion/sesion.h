// Sesion - one local client's session: the four threads that relay its
// records, the two queues they meet on, and their whole life.
//
// Threads
//  - service thread (console mode: main thread): the main task, then the
//    reactor's event loop; the acceptors' callbacks (make_svc_handler,
//    activate_svc_handler) run here and build and start sessions. The
//    signal / service-control handler only sets st_wrk::stop_requested and
//    wakes the loop.
//  - log thread (when the log writer runs one): empties the log's own queue.
//  - per configured connection: one VigiaEscucha (listener watcher).
//  - per session: the session writer WriterSesion (WriterHost /
//    WriterHostFix), the host reader ReaderHost(Fix), the local handler
//    LocalWriter(Fix) and the local reader LocalReader(Fix), one thread each;
//    every task start passes a two-party barrier before its starter goes on.
//
//   client --> LocalReader --[queue A]--> WriterSesion --> host
//   client <-- LocalWriter <--[queue B]-- ReaderHost   <-- host
//
// Queues (ACE queues, priority-0 enqueues: units keep their order; water
// marks 16384/16384 or HOST_QUEUE_BUFFER_HIGH/LOW; the deadline rules are in
// agent/hilos/cola.h)
//  A  the session writer's queue. Filled by the local reader: records (below
//     the per-unit trace level, the units of one read in one block) and the
//     first message wait for room (encola_o_espera); aggregated blocks,
//     fixed-record units (below the per-unit trace level, the units read
//     together in one block) and the reader-error status wait TIME_QUEUE
//     seconds, counted afresh for each block (encola_con_plazo); a refusal
//     ends the reader. Its hang-up waits for room. A hang-up from pide_fin()
//     or from a handler that never opened is put with encola_colgar (3 s,
//     dropped if still full). Emptied by the session writer only, which
//     sends the data blocks already waiting (up to 64 KiB) in one send.
//  B  the local handler's queue. Filled by the host reader: each data block
//     (one unit, or below the per-unit trace level the consecutive records
//     of one read or of one expanded block, or the plain fixed-record units
//     read together) waits TIME_QUEUE seconds (encola_con_plazo; a refusal
//     ends the reader). The host reader's final hang-up waits TIME_QUEUE
//     seconds; if the queue is still full it deactivates the queue, which
//     ends the local handler even in the middle of a write to a client that
//     no longer reads. The session writer's final hang-up uses
//     encola_colgar. Emptied by the local handler only; below the per-unit
//     trace level it writes the plain blocks waiting (up to 256 KiB) with
//     one gathered send.
//  Only hang-up (0x89) and reader-error (0x201) blocks end another task.
//
// Direct path (SalidaDirecta, agent/hilos/salida_directa.h)
//  Below the per-unit trace level the producer of A (both variants) and of
//  B (record connections) writes to the peer itself while nothing it queued
//  is still waiting or being written; what does not go at once is queued as
//  above. The consumer enables the path (the session writer once the
//  session is presented, the handler for plain units) and closes it before
//  its socket is shut.
//
// Shared flags (st_wrk, atomics polled without a lock)
//  stop_requested  set by the stop handler; every loop polls it.
//  out_of_hours    set by a host task outside the daily window; record tasks
//                  then end the process (-1) on the next disconnect.
//  the session key: derived by the host reader from the first reply to 0007
//                  that asks for enciphering (published whole before that
//                  session's flags); it stays for the life of the process.
// Per session (the writer's, atomics polled without a lock)
//  respuesta_7, encriptar: the host's reply to this session's presentation,
//                  recorded by its host reader (informar_respuesta_7), read
//                  by its local reader and handler through the writer; a
//                  reply on another session or connection changes nothing.
//  The writer's conectado() (link up and in session) is read by the local
//  reader and the host reader; the acceptor's connection count by the
//  listener watcher.
//
// Waits (none polls; each ends as soon as what it waits for has happened,
// at most after its time in EsperasSesion; the waiting task's Aviso,
// agent/hilos/aviso.h, is woken by whoever makes the event happen)
//  - session writer, once connected: the handler's id (informar_id), the
//    host reader ready (as it starts), the host's reply to the presentation
//    (the host reader as it takes it, or as it ends: no reply will come);
//    a data block that finds the link down waits for it or for the end of
//    the session (termina_sesion, detener);
//  - local reader: the session open (the writer as it opens it; a stop of
//    the reader is seen between waits of 20 ms); at its end, before its end
//    report, the writer done with every block it queued (SalidaDirecta),
//    cut short by detener();
//  - handler's destructor: the writer's thread ended (the close pause);
//  - listener watcher (record connections): a look every 5 s, at once when
//    the acceptor's count of connections comes down to 0 (desconectar);
//    it then reaches the host again and the acceptor takes clients again.
//    The listener goes on listening meanwhile (client_accept_base.h), so
//    the next client waits for that instead of being refused.
//  pide_fin() and detener() wake the waits of the tasks they end.
//
// Who ends what
//  - client leaves: local reader -> reader error (if the link is up) and
//    hang-up on A -> the writer disconnects, stops the host reader, hangs up
//    B, tells the acceptor (desconectar) -> the handler closes the client and
//    stops the local reader;
//  - host leaves: host reader -> hang-up on B -> the handler closes the
//    client and stops the local reader, whose end puts its hang-up on A;
//  - agent stop: the main task has every acceptor call pide_fin() on its
//    live sessions (a hang-up on A) and waits, with a bound, until each
//    session has told it it is gone and every thread of the session has left
//    the acceptor's thread manager (termina_sesiones); only then does the
//    process leave main and run its static destructors (the log, the
//    framework's locks), which a session thread must never outlive. The
//    acceptor's destructor does the same without a bound.
//  The session writer stops and deletes the host reader; the handler stops
//  and deletes the local reader. The host socket is closed only after the
//  host reader stopped (EnlaceHost).
//
// Who deletes what
//  The session deletes the handler and the writer, and nothing else does.
//  Two parties hold the session: the writer's thread (let go when its svc()
//  has returned, or at once when the thread could not start) and the
//  handler (let go once the handler is deleted: after its thread ended, or
//  when the framework or the acceptor drops a handler that never opened).
//  Both shares and the writer thread's end are one state under the session's
//  lock: the handler's wait for that end and the last share's deletion read
//  the same state.
//  The handler is deleted first, on the thread that lets go of it; its
//  destructor stops its reader and waits until the writer's thread ended, so
//  nothing still fills its queue. Whichever party lets go last deletes the
//  writer, tells the acceptor (sesion_liberada, the last step that touches
//  the acceptor) and deletes the session.
#pragma once

#include <ace/Thread_Manager.h>

#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>

#include "agent/config/ajustes_conexion.h"
#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "agent/hilos/escucha_local.h"
#include "agent/hilos/vinculo_sesion.h"
#include "agent/host/writer_sesion.h"
#include "agent/local/local_writer_base.h"
#include "libqor/com/com_tcp.h"
#include "libqor/log/qor_log.h"

class Sesion : public VinculoSesion {
 public:
  // Texts of crea: memory exhaustion for the writer and for the handler
  // (%s: the error).
  struct Textos {
    const char* sin_writer;
    const char* sin_handler;
  };

  // Builds a session of connection `ajustes`: a session writer of class
  // WRITER (with its own message layer object) and a handler of class
  // HANDLER, linked to each other and to this session (`escucha` is the
  // acceptor); the writer's
  // and the handler's threads will run under `hilos` (the acceptor's thread
  // manager). Nothing runs yet. Null (logged with `t`) on memory exhaustion;
  // nothing is left then.
  template <class WRITER, class HANDLER>
  static Sesion* crea(const AjustesConexion& ajustes, short es_mcas, EscuchaLocal* escucha, ACE_Thread_Manager* hilos,
                      const Textos& t);

  // Starts the writer's thread. 0, or -1 (logged, the agent asked to stop):
  // the session has then let go of everything, itself included.
  int inicia();

  // The handler the framework accepts the client into and activates.
  LocalWriterBase* handler() const;
  // The session writer (valid until the session lets go of it).
  WriterSesion* writer() const { return writer_; }

  // Asks the session to end: a hang-up on the writer's queue. Safe while
  // the session is going away (does nothing once the writer is gone).
  void pide_fin();
  // The client's session ended: the writer leaves its loop.
  void cierra_writer();

  // VinculoSesion
  void desvincula_local() override;
  void fin_handler() override;
  // FinHilo: the writer's thread.
  void hilo_inicia() override;
  void hilo_termina() override;
  bool espera_fin_hilo(int ms) override;

 private:
  // The writer is built with the session it belongs to: `crea_writer`
  // makes it from the session (it may throw; nothing is left then).
  template <class CreaWriter>
  Sesion(EscuchaLocal* escucha, CreaWriter crea_writer) : escucha_(escucha), writer_(crea_writer(*this)) {}
  ~Sesion() override = default;

  // The two parties that hold the session.
  enum class Parte { hilo, handler };
  // `parte` lets go of its share (the writer's thread has ended, or the
  // handler has been deleted); the last to let go ends the session.
  void suelta(Parte parte);
  // The last share has gone: deletes the writer, tells the acceptor and
  // deletes the session.
  void termina();

  // The writer's thread: not started yet, running, or ended (or never to
  // run).
  enum class Hilo { sin_iniciar, corre, terminado };

  mutable std::mutex mutex_;  // everything below that changes
  std::condition_variable fin_hilo_cv_;  // hilo_ became terminado
  EscuchaLocal* const escucha_;
  WriterSesion* writer_;
  LocalWriterBase* handler_ = nullptr;
  bool handler_fuera_ = false;  // the handler has been deleted (its share gone)
  Hilo hilo_ = Hilo::sin_iniciar;
};

template <class WRITER, class HANDLER>
Sesion* Sesion::crea(const AjustesConexion& ajustes, short es_mcas, EscuchaLocal* escucha, ACE_Thread_Manager* hilos,
                     const Textos& t) {
  QOR::qorLog* lg = bitacora();
  WRITER* escritor = nullptr;
  Sesion* s = nullptr;
  try {
    std::unique_ptr<QOR::Com_TCP> com(new QOR::Com_TCP(QOR::Com::CLIENTE));
    s = new Sesion(escucha, [&](VinculoSesion& v) {
      return escritor = new WRITER(ajustes, es_mcas, com.get(), v, escucha);
    });
    com.release();
  } catch (const std::exception& e) {
    lg->log(0, t.sin_writer, e.what());
    return nullptr;
  }
  escritor->thr_mgr(hilos);
  HANDLER* lw = nullptr;
  try {
    lw = new HANDLER(escritor, ajustes);
  } catch (const std::exception& e) {
    lg->log(0, t.sin_handler, e.what());
    delete escritor;
    delete s;
    return nullptr;
  }
  lw->thr_mgr(hilos);
  s->handler_ = lw;
  escritor->set_handler(lw);
  lw->set_vinculo(s);
  return s;
}
