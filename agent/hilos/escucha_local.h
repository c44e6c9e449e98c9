// EscuchaLocal - a local acceptor as the host writers see it: the
// listener watcher opens, watches and closes it; a session writer
// suspends it once its host connection is up and reports the end of its
// session with desconectar().
#pragma once

class Aviso;

class EscuchaLocal {
 public:
  // Starts listening. 0 or -1.
  virtual int open() = 0;
  // Stops listening. 0 or -1.
  virtual int close() = 0;
  // Stops taking clients but goes on listening: a client that connects
  // meanwhile is not refused, it waits (in the socket's backlog) until
  // open() takes clients again, or is dropped by close(). 0 or -1.
  virtual int suspende() { return close(); }
  // Local connections counted as open.
  virtual int getconectados() = 0;
  // True after close() or suspende() (or before the first successful
  // open()).
  virtual bool cerrado() = 0;
  // True after suspende() until open() or close().
  virtual bool suspendido() { return false; }
  // How many times the count of open local connections has come down to 0,
  // and the wake-up given each time it does (null: none; the listener
  // watcher sets it while it runs and clears it before it goes).
  virtual unsigned vaciados() { return 0; }
  virtual void set_aviso_vaciado(Aviso*) {}
  // One local connection's session has ended (called on the session
  // writer's thread).
  virtual void desconectar() = 0;
  // A session made by this acceptor is gone (its tasks are deleted): the
  // acceptor forgets it. The session's last step that touches the acceptor.
  virtual void sesion_liberada(const void* sesion) {}

 protected:
  virtual ~EscuchaLocal() = default;
};
