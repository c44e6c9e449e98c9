// The four small abstract interfaces through which the agent's tasks call each
// other directly. Everything else passes as message blocks on queues
// (agent/proto/bloque_mensaje.h, agent/hilos/cola.h).
//
// Operations are declared in slot order; each class ends with its virtual
// destructor. None of them holds data.
#pragma once

#include <ace/Condition_Thread_Mutex.h>
#include <ace/Message_Queue.h>
#include <ace/Synch_Traits.h>

#include <chrono>

class SalidaDirecta;

// The queue type of every task of the agent (ACE_Task<ACE_MT_SYNCH>).
using ColaMensajes = ACE_Message_Queue<ACE_MT_SYNCH>;

// A task that owns a queue other tasks put blocks on. LocalWriter returns the
// queue the host reader fills; the session writer the one the local reader
// fills. The acceptors own no queue and return null.
class interface_msg_queue {
 public:
  virtual ColaMensajes* getMsgQueue() = 0;
  // The task's direct path towards its peer (agent/hilos/salida_directa.h),
  // which the producer of its queue may write through instead of queueing:
  // the local handler's to the client, the session writer's to the host.
  // Null: the task has none.
  virtual SalidaDirecta* salida_directa() { return nullptr; }
  virtual ~interface_msg_queue() = default;
};

// The host writer as seen by the local connection handler and the local reader.
class interface_conexion {
 public:
  // True while the host writer is both connected and in session.
  virtual bool conectado() = 0;
  // Adds the role index to the writer's set of connected local roles (OR).
  virtual void informar_conectado(unsigned rol) = 0;
  // Removes the role index from that set (AND with the complement).
  virtual void informar_desconectado(unsigned rol) = 0;
  // The local connection id (the client's port); renames the writer.
  virtual void informar_id(int id) = 0;
  // Waits up to `ms` milliseconds for conectado() (the writer wakes the wait
  // as its session opens, and when it is told to end); true when in session.
  virtual bool espera_sesion(int ms) = 0;
  // The host's reply to the presentation on this session's host link,
  // recorded by the session's host reader as it takes it (`encriptar`: the
  // reply asked for enciphered blocks). Each session follows its own host's
  // reply only: a reply on another session or connection changes nothing.
  virtual void informar_respuesta_7(bool encriptar) = 0;
  // The reply has been taken (the local reader aggregates from then on).
  virtual bool respuesta_7() = 0;
  // The reply asked for enciphered blocks.
  virtual bool encriptar() = 0;
  virtual ~interface_conexion() = default;
};

// Start and stop of a host writer.
class interface_Writers {
 public:
  virtual int iniciar() = 0;
  virtual int detener() = 0;
  virtual ~interface_Writers() = default;
};

// A local acceptor as the main task keeps it.
class interface_Client_Accept {
 public:
  // Stops listening.
  virtual int close() = 0;
  // Resolves the listening address and sets the reactor; always 0.
  virtual int iniciar() = 0;
  // Asks every session of this acceptor to end and waits, until `limite`,
  // for all of them to be gone: their objects deleted and every one of their
  // threads finished. False when the limit passed first.
  virtual bool termina_sesiones(std::chrono::steady_clock::time_point limite) = 0;
  virtual ~interface_Client_Accept() = default;
};
