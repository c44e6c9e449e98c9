// FinHilo - who awaits the end of a task's detached thread: told as the
// thread is about to start and as it ends (or could not start), and waited
// on by others. A task whose thread is joinable has none.
#pragma once

class FinHilo {
 public:
  // The thread is about to start.
  virtual void hilo_inicia() = 0;
  // The thread has ended (its svc() has returned) or could not start. Once
  // only; may delete the task, so its caller touches nothing afterwards.
  virtual void hilo_termina() = 0;
  // Blocks until the thread has ended (at once if it never ran), at most
  // `ms` milliseconds (< 0: no bound). True when it has ended.
  virtual bool espera_fin_hilo(int ms) = 0;

 protected:
  virtual ~FinHilo() = default;
};
