// VigiaEscucha - the listener watcher of an ordinary (record) connection: one
// per configured connection, made by the main task. It owns the connection's
// local listener (acceptor_1) and, again and again: connects to the central
// host only to prove it reachable (waiting TRECONEXION seconds between
// attempts), opens the listener, drops the host connection and watches the
// listener until the clients that came have all gone, then stops taking
// clients (the listener goes on listening, so a client that connects
// meanwhile waits instead of being refused; it is closed when the host cannot
// be reached) and starts over. It looks every 5 s, and at once when the
// acceptor's count of connections comes down to 0 (the acceptor wakes it). Outside the daily window it closes an idle listener
// and, like every record task, ends the process on the next disconnect (the
// service manager starts the agent again).
//
// It never carries traffic: the sessions are held by the WriterSesion tasks
// the acceptor makes, which start at the host address this watcher reached.
// It holds its own HiloHost (its joinable thread, the host link and the
// daily window) and gives that thread its body.
#pragma once

#include "agent/hilos/escucha_local.h"
#include "agent/hilos/interfaces.h"
#include "agent/host/hilo_host.h"

class VigiaEscucha : public interface_Writers, private CuerpoHost {
 public:
  // `ajustes` are the connection's settings; `com` the task's own message
  // layer object (owned; one is made when null).
  VigiaEscucha(const AjustesConexion& ajustes, QOR::Com_TCP* com = nullptr);
  ~VigiaEscucha() override;

  // interface_Writers: starts the thread (0, or -1 when it could not start);
  // stops it and waits for it (-1).
  int iniciar() override { return hilo_.iniciar(); }
  int detener() override { return hilo_.detener(); }

  // The listener this task owns.
  void set_acceptor_1(EscuchaLocal* acceptor) { acceptor_1_ = acceptor; }
  // Index (1..3) of the host address of the last successful connect, 0 when none.
  int indice_ip_alcanzado() const { return hilo_.enlace_.indice_ip_alcanzado(); }

 protected:
  VigiaEscucha(const char* clase, const AjustesConexion& ajustes, QOR::Com_TCP* com, const RasgosWriter& rasgos);

  // KOR.id is read at start, as the session writers do, so that a missing
  // identity file shows in the log as soon as the agent starts.
  void prepara_inicio() override;
  // On every pass of the loop: the daily window.
  virtual void revisa_ventana();
  // Once the listener is open and the host connection dropped: watches the
  // listener until it must be closed and reopened.
  virtual void vigila();

  EscuchaLocal* acceptor_1() const { return acceptor_1_; }

  HiloHost hilo_;

 private:
  int svc() override;
  // Waits TRECONEXION seconds before the next connect; false when the task
  // must end instead.
  bool espera_reconexion();
  // Opens the listener, drops the host connection and watches the listener.
  void vigila_escucha();

  EscuchaLocal* acceptor_1_ = nullptr;
  // The acceptor's vaciados() as last looked at (read before each open, so a
  // client that comes and goes before the watch starts is not missed).
  unsigned vaciados_vistos_ = 0;
};
