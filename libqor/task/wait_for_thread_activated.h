// QOR::Wait_For_Thread_Activated - two-party start barrier for task threads.
//
// The starter activates the task's thread and then calls esperar_activacion();
// the first thing the thread's svc() does is call esperar_activacion() too.
// The starter therefore continues only once the thread is running.
#pragma once

#include <ace/Barrier.h>

namespace QOR {

class Wait_For_Thread_Activated {
 public:
  Wait_For_Thread_Activated() : barrera_(2) {}
  virtual ~Wait_For_Thread_Activated() = default;

  Wait_For_Thread_Activated(const Wait_For_Thread_Activated&) = delete;
  Wait_For_Thread_Activated& operator=(const Wait_For_Thread_Activated&) = delete;

  // Waits until the other party arrives; 0 on success, -1 on failure.
  int esperar_activacion() { return barrera_.wait(); }

 private:
  ACE_Barrier barrera_;
};

}  // namespace QOR
