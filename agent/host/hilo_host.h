// HiloHost - what the two host-side tasks of a connection share, held by
// each (VigiaEscucha, the listener watcher, and TareaHost, the session
// writer's base): the thread and its queue, the name ("WriterHost"/
// "WriterHostFix" and the local connection id), the settings of connection
// n, the link to the central host (EnlaceHost), the daily window
// (VentanaHost), start and stop, the connect with its window check, the
// disconnect, and the first and last steps of the thread.
//
// The task that holds it gives the thread's body and its hooks (CuerpoHost).
// The thread of a session writer is detached and its end is awaited through
// a FinHilo (its session); the listener watcher's thread is joined by
// detener().
#pragma once

#include <ace/Task.h>

#include <atomic>
#include <memory>

#include "agent/config/ajustes_conexion.h"
#include "agent/host/enlace_host.h"
#include "agent/host/rasgos_writer.h"
#include "agent/host/ventana_host.h"
#include "agent/hilos/aviso.h"
#include "agent/hilos/fin_hilo.h"
#include "libqor/com/com_tcp.h"
#include "libqor/task/wait_for_thread_activated.h"

// The thread's body and the hooks of the task that holds a HiloHost.
class CuerpoHost {
 public:
  // The thread's body (its result is svc()'s).
  virtual int svc() = 0;
  // Start: extra preparation in iniciar(), before the thread starts.
  virtual void prepara_inicio() {}
  // Link: first step of desconectar(), before the socket is shut.
  virtual void antes_de_desconectar() {}
  // Link: last step of desconectar().
  virtual void al_desconectar() {}
  // End: fin_svc() stops what the task started on the host socket.
  virtual void termina_reader() {}

 protected:
  ~CuerpoHost() = default;
};

class HiloHost : public ACE_Task<ACE_MT_SYNCH>, public QOR::Wait_For_Thread_Activated {
 public:
  // `cuerpo` is the task that holds this object; `clase` the name of the
  // traces; `com` the task's own message layer object (owned; one is made
  // when null); `ajustes` the connection's settings (a copy is kept).
  // `fin_hilo`: who awaits the end of the thread, which is then detached (a
  // session writer's session), or null for a thread that detener() joins.
  HiloHost(CuerpoHost& cuerpo, const char* clase, const AjustesConexion& ajustes, QOR::Com_TCP* com,
           const RasgosWriter& rasgos, FinHilo* fin_hilo);
  ~HiloHost() override;

  // Starts the thread (0, or -1 when it could not start); stops it:
  // disconnects, queues a hang-up and waits for the thread (-1).
  int iniciar();
  int detener();

  // First steps of the thread: the "svc()" line, the queue's water marks,
  // the start barrier, activo_, the daily window (and its line).
  void inicio_svc();
  // Last steps of the thread: with `vaciar` the queue is emptied first; then
  // the disconnect (unless done), the task's reader, the line of the roles
  // gone, the end lines.
  void fin_svc(bool vaciar);
  // Connects to the next host address after the window check. 0 or -1.
  int conectar();
  // Shuts the host link down and wakes a dequeue waiting on the queue; a
  // record task outside its window ends the process here.
  void desconectar();
  // Sleeps `segundos` (or `ms` milliseconds) in steps of at most 50 ms;
  // false when salir_ (or, with `corta_con_parada`, a stop request) cut it
  // short.
  bool duerme(int segundos, bool corta_con_parada) { return duerme_ms(segundos * 1000, corta_con_parada); }
  bool duerme_ms(int ms, bool corta_con_parada);
  // Takes the local connection id into the task's name (own thread only).
  void renombra();
  // Reads the agent identifier from KOR.id into `agente_id` (10 characters,
  // "0000000000" when the file cannot be read; the failure is logged).
  void lee_kor_id(char (&agente_id)[11]);
  // The line a task writes when the given roles have gone.
  void traza_desconectado(unsigned rol);

  // ---- the state the task's steps read and write ---------------------------
  const RasgosWriter& rasgos_;
  char nombre_[32] = {};
  char clase_[16] = {};
  const AjustesConexion ajustes_;
  char seccion_[32] = {};
  char puerto_target_[6] = "00000";
  std::unique_ptr<QOR::Com_TCP> com_;
  EnlaceHost enlace_;     // after nombre_ and ajustes_: it traces with them
  VentanaHost ventana_;   // after nombre_: it traces with it
  std::atomic<bool> salir_{false};
  std::atomic<bool> activo_{false};
  bool desconectado_ = false;  // the end step need not disconnect again
  std::atomic<int> id_{0};     // local connection id (0: none)
  // Wakes the task's bounded waits (agent/hilos/aviso.h): given whenever
  // salir_ or activo_ change from another thread (detener, desconectar), and
  // by the task for the events its waits are for.
  Aviso aviso_;

 private:
  int svc() override { return cuerpo_.svc(); }
  // Framework hook run on the thread after svc() has returned: tells
  // fin_hilo (which may delete the task and this object).
  int close(u_long flags) override;

  CuerpoHost& cuerpo_;
  FinHilo* const fin_hilo_;
  int id_nombre_ = -1;  // the id the name was last built with
};
