// Vigilancia - the systemd watchdog (WatchdogSec= of the unit). The main
// task's event loop pings it from a reactor timer, so a loop that stops
// turning stops the pings and systemd aborts and restarts the agent; the
// sleep until the daily window opens pings from its own polls. Without a
// watchdog for this process (the embedded manager, a console run) nothing
// is scheduled or sent.
#pragma once

#include <ace/Event_Handler.h>

#include <cstdint>

class ACE_Reactor;

namespace Vigilancia {

// Microseconds between pings: half the watchdog's time-out; 0 when systemd
// set no watchdog for this process (sd_watchdog_enabled).
uint64_t intervalo_us();
// Sends WATCHDOG=1.
void aviso();
// Sends WATCHDOG=1 when at least intervalo_us() has passed since the last
// ping from here (for loops that poll more often).
void aviso_si_toca();

// The reactor timer of the event loop.
class Temporizador : public ACE_Event_Handler {
 public:
  // Schedules the pings on `reactor` when a watchdog is set; false otherwise.
  bool programa(ACE_Reactor* reactor);
  // Cancels them (before the reactor goes away).
  void cancela();
  int handle_timeout(const ACE_Time_Value&, const void*) override;

 private:
  ACE_Reactor* reactor_ = nullptr;
  long id_ = -1;
};

}  // namespace Vigilancia
