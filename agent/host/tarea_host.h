// TareaHost - what the two host-side tasks of a connection share: the thread,
// the name ("WriterHost"/"WriterHostFix" and the local connection id), the
// settings of connection n, the link to the central host (EnlaceHost), the
// daily window (Horario), start and stop, the connect with its window check,
// the disconnect, and the first and last steps of the thread.
//
// The two roles built on it:
//  - VigiaEscucha (one per configured connection, made by the main task):
//    proves the host reachable, opens the local listener, drops the host
//    connection and watches the listener, again and again;
//  - WriterSesion (one per accepted local client, made by the acceptor):
//    holds that client's host session and sends what the local reader queues.
// Each has a record and a fixed-record variant; the differences between the
// variants are their hooks and their RasgosWriter. The thread of a session
// writer is detached and its end is awaited through a FinHilo (its
// session); the listener watcher's thread is joined by detener().
#pragma once

#include <ace/Task.h>

#include <atomic>
#include <memory>

#include "agent/config/ajustes_conexion.h"
#include "agent/config/horario.h"
#include "agent/host/enlace_host.h"
#include "agent/host/rasgos_writer.h"
#include "agent/hilos/aviso.h"
#include "agent/hilos/escucha_local.h"
#include "agent/hilos/interfaces.h"
#include "agent/hilos/fin_hilo.h"
#include "libqor/com/com_tcp.h"
#include "libqor/task/wait_for_thread_activated.h"

class TareaHost : public ACE_Task<ACE_MT_SYNCH>,
                  public QOR::Wait_For_Thread_Activated,
                  public interface_Writers {
 public:
  ~TareaHost() override;

  // interface_Writers: starts the thread (0, or -1 when it could not start);
  // stops it: disconnects, queues a hang-up and waits for the thread (-1).
  int iniciar() override;
  int detener() override;

 protected:
  // `clase` is the name of the traces; `com` the task's own message layer
  // object (owned; one is made when null).
  // `ajustes` are the connection's settings (the task keeps a copy).

  // `fin_hilo`: who awaits the end of the task's thread, which is then
  // detached (a session writer's session), or null for a thread that
  // detener() joins (the listener watcher).
  TareaHost(const char* clase, const AjustesConexion& ajustes, QOR::Com_TCP* com, const RasgosWriter& rasgos,
            FinHilo* fin_hilo);

  // Framework hook run on the task's thread after svc() has returned: tells
  // fin_hilo (which may delete the task).
  int close(u_long flags) override;

  // ---- hooks of the roles ---------------------------------------------------
  // Start: extra preparation in iniciar(), before the thread starts.
  virtual void prepara_inicio() {}
  // Link: first step of desconectar(), before the socket is shut.
  virtual void antes_de_desconectar() {}
  // Link: last step of desconectar().
  virtual void al_desconectar() {}
  // End: fin_svc() stops what the role started on the host socket.
  virtual void termina_reader() {}

  // ---- steps shared by both roles -----------------------------------------
  // First steps of the thread: the "svc()" line, the queue's water marks,
  // the start barrier, activo_, the daily window (and its line).
  void inicio_svc();
  // Last steps of the thread: with `vaciar` the queue is emptied first; then
  // the disconnect (unless done), the role's reader, the line of the roles
  // gone, the end lines.
  void fin_svc(bool vaciar);
  // Connects to the next host address after the window check. 0 or -1.
  int conectar();
  // Shuts the host link down and wakes a dequeue waiting on the queue; a
  // record task outside its window ends the process here.
  void desconectar();
  // The record tasks' window check: outside the daily window, traces the
  // time and marks the agent out of its window. True when outside.
  bool marca_fuera_de_ventana();
  // The fixed-record tasks' window check: reads the time of day into
  // `ahora` and traces it; true (traced too) when it lies outside the window.
  bool mira_ventana_fix(int& ahora);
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

  const RasgosWriter& rasgos_;
  char nombre_[32] = {};
  char clase_[16] = {};
  const AjustesConexion ajustes_;
  char seccion_[32] = {};
  char puerto_target_[6] = "00000";
  std::unique_ptr<QOR::Com_TCP> com_;
  EnlaceHost enlace_;  // after nombre_ and ajustes_: it traces with them
  Horario horario_;
  std::atomic<bool> salir_{false};
  std::atomic<bool> activo_{false};
  bool desconectado_ = false;  // the end step need not disconnect again
  std::atomic<int> id_{0};     // local connection id (0: none)
  // Wakes the task's bounded waits (agent/hilos/aviso.h): given whenever
  // salir_ or activo_ change from another thread (detener, desconectar), and
  // by the role for the events its waits are for.
  Aviso aviso_;

 private:
  FinHilo* const fin_hilo_;
  int id_nombre_ = -1;  // the id the name was last built with
};
