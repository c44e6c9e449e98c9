// TareaHost - the base of the session writer (WriterSesion, one per
// accepted local client, made by its session): the HiloHost it holds (the
// thread, the name, the settings, the host link and the daily window), run
// with a detached thread whose end the session awaits, and the hooks the
// writer's steps give that thread. The record and fixed-record writers
// differ in the strategy the writer holds (estrategia_writer.h).
#pragma once

#include "agent/host/hilo_host.h"
#include "agent/hilos/interfaces.h"

class TareaHost : public CuerpoHost, public interface_Writers {
 public:
  ~TareaHost() override;

  // interface_Writers: starts the thread (0, or -1 when it could not start);
  // stops it: disconnects, queues a hang-up and waits for the thread (-1).
  int iniciar() override { return hilo_.iniciar(); }
  int detener() override { return hilo_.detener(); }
  // The reactor and the thread manager of the writer's thread (set by the
  // acceptor that makes it, before iniciar()).
  void reactor(ACE_Reactor* r) { hilo_.reactor(r); }
  void thr_mgr(ACE_Thread_Manager* m) { hilo_.thr_mgr(m); }

 protected:
  // `clase` is the name of the traces; `com` the task's own message layer
  // object (owned; one is made when null); `ajustes` are the connection's
  // settings (the task keeps a copy); `fin_hilo` awaits the end of the
  // detached thread (the writer's session).
  TareaHost(const char* clase, const AjustesConexion& ajustes, QOR::Com_TCP* com, const RasgosWriter& rasgos,
            FinHilo& fin_hilo);

  HiloHost hilo_;
};
