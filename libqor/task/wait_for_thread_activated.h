// QOR::Wait_For_Thread_Activated - two-party start barrier for task threads.
//
// The starter activates the task's thread and then calls esperar_activacion();
// the first thing the thread's svc() does is call esperar_activacion() too.
// The starter therefore continues only once the thread is running.
//
// The task's thread may end its session and delete the object while the
// starter is still on its way out of the barrier (the barrier's last party to
// arrive returns at once, the other first has to take the barrier's lock
// again). The destructor therefore waits until every party that entered
// esperar_activacion() has left it before the barrier is destroyed.
#pragma once

#include <ace/Barrier.h>

#include <condition_variable>
#include <mutex>

namespace QOR {

class Wait_For_Thread_Activated {
 public:
  Wait_For_Thread_Activated() : barrera_(2) {}
  virtual ~Wait_For_Thread_Activated() {
    std::unique_lock<std::mutex> l(mutex_);
    salida_.wait(l, [this] { return dentro_ == 0; });
  }

  Wait_For_Thread_Activated(const Wait_For_Thread_Activated&) = delete;
  Wait_For_Thread_Activated& operator=(const Wait_For_Thread_Activated&) = delete;

  // Waits until the other party arrives; 0 on success, -1 on failure.
  int esperar_activacion() {
    {
      std::lock_guard<std::mutex> l(mutex_);
      ++dentro_;
    }
    const int r = barrera_.wait();
    std::lock_guard<std::mutex> l(mutex_);
    if (--dentro_ == 0) salida_.notify_all();
    return r;
  }

 private:
  ACE_Barrier barrera_;
  std::mutex mutex_;
  std::condition_variable salida_;
  int dentro_ = 0;  // parties inside esperar_activacion(), under mutex_
};

}  // namespace QOR
