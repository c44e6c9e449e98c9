// EscuchaLocal - a local acceptor as the host writers see it: the
// listener watcher opens, watches and closes it; a session writer
// closes it once its host connection is up and reports the end of its
// session with desconectar().
#pragma once

class EscuchaLocal {
 public:
  // Starts listening. 0 or -1.
  virtual int open() = 0;
  // Stops listening. 0 or -1.
  virtual int close() = 0;
  // Local connections counted as open.
  virtual int getconectados() = 0;
  // True after close() (or before the first successful open()).
  virtual bool cerrado() = 0;
  // One local connection's session has ended (called on the session
  // writer's thread).
  virtual void desconectar() = 0;
  // A session made by this acceptor is gone (its tasks are deleted): the
  // acceptor forgets it. The session's last step that touches the acceptor.
  virtual void sesion_liberada(const void* sesion) {}

 protected:
  virtual ~EscuchaLocal() = default;
};
