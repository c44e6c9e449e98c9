/*
 * Sends systemd's watchdog pings, either from a reactor timer or from a polling loop through
 * aviso_si_toca(). Both take their pace from intervalo_us(), and an interval of 0 turns both off.
 */
#include "agent/observa/vigilancia.h"

#include <ace/Reactor.h>
#include <systemd/sd-daemon.h>

#include <atomic>
#include <chrono>

namespace Vigilancia {

namespace {
// steady_clock microseconds of the last ping from aviso_si_toca().
std::atomic<int64_t> ultimo_us{0};

int64_t ahora_us() {
  using namespace std::chrono;
  return duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
}
}  // namespace

uint64_t intervalo_us() {
  uint64_t us = 0;
  // 0: no watchdog for this process (unset, or WATCHDOG_PID names another).
  if (sd_watchdog_enabled(0, &us) <= 0) return 0;
  // A time-out of 30 s gives a ping every 15 s, which leaves room for a late one.
  return us / 2;
}

void aviso() { sd_notify(0, "WATCHDOG=1"); }

void aviso_si_toca() {
  const uint64_t intervalo = intervalo_us();
  if (intervalo == 0) return;
  const int64_t ahora = ahora_us();
  if (ahora - ultimo_us.load(std::memory_order_relaxed) < static_cast<int64_t>(intervalo)) return;
  ultimo_us.store(ahora, std::memory_order_relaxed);
  aviso();
}

bool Temporizador::programa(ACE_Reactor* reactor) {
  const uint64_t us = intervalo_us();
  if (us == 0 || !reactor) return false;
  const ACE_Time_Value paso(static_cast<time_t>(us / 1000000), static_cast<suseconds_t>(us % 1000000));
  // The zero delay makes the first ping due at once; later ones follow every `paso`.
  id_ = reactor->schedule_timer(this, nullptr, ACE_Time_Value::zero, paso);
  if (id_ == -1) return false;
  reactor_ = reactor;
  return true;
}

// Can be called twice, or without a timer scheduled.
void Temporizador::cancela() {
  if (reactor_ && id_ != -1) reactor_->cancel_timer(id_);
  reactor_ = nullptr;
  id_ = -1;
}

int Temporizador::handle_timeout(const ACE_Time_Value&, const void*) {
  aviso();
  // Returning -1 would make the reactor drop the timer.
  return 0;
}

}  // namespace Vigilancia
