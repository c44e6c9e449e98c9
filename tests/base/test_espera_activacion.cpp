// The two-party start barrier of the task threads: the task's thread may
// delete the object as soon as it has passed the barrier, while the starter
// is still leaving it. Under ThreadSanitizer a destructor that does not wait
// for the starter shows as a race on the barrier's lock.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "libqor/task/wait_for_thread_activated.h"

TEST(EsperaActivacion, LaTareaPuedeBorrarlaApenasPasaLaBarrera) {
  for (int ronda = 0; ronda < 200; ++ronda) {
    auto* barrera = new QOR::Wait_For_Thread_Activated;
    std::atomic<int> resultado_tarea{-2};
    std::thread tarea([&] {
      resultado_tarea = barrera->esperar_activacion();
      delete barrera;  // the session ends at once
    });
    EXPECT_EQ(barrera->esperar_activacion(), 0);
    tarea.join();
    EXPECT_EQ(resultado_tarea.load(), 0);
  }
}
