// Aviso - the wake-up of a thread that waits for something another thread
// makes happen. The waiter gives what it waits for as a condition (reading
// state the other threads publish: atomics, or the owner's own fields); the
// thread that changes that state calls avisa() afterwards, and the wait looks
// at the condition again. A wait is bounded: it ends when the condition
// holds or its time has passed, whichever comes first; it never polls.
//
// The condition is looked at under the aviso's lock and avisa() takes that
// lock before it wakes: a change made before avisa() is never missed.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

class Aviso {
 public:
  // The state a waiter looks at has changed: every wait in progress looks
  // again.
  void avisa() {
    { std::lock_guard<std::mutex> g(mtx_); }
    cv_.notify_all();
  }

  // Waits until `listo()` holds or `ms` milliseconds have passed (`ms` < 0:
  // no bound). Returns listo() as last seen.
  template <class Condicion>
  bool espera(int ms, Condicion listo) {
    std::unique_lock<std::mutex> g(mtx_);
    if (ms < 0) {
      cv_.wait(g, listo);
      return true;
    }
    return cv_.wait_for(g, std::chrono::milliseconds(ms), listo);
  }

 private:
  std::mutex mtx_;
  std::condition_variable cv_;
};
