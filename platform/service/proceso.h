// Small helpers about processes of this machine, used to tell whether a
// recorded service host is still the same live process (pids are reused).
#pragma once

#include <string>

namespace ZEV {

// Start time of the process (clock ticks since boot, from /proc); 0 when the
// process does not exist.
unsigned long long inicio_proceso(int pid);
// True when pid is alive and started at `inicio` (as given by inicio_proceso).
bool proceso_vivo(int pid, unsigned long long inicio);
// Full path of the running program file; empty when unknown.
std::string programa_actual();

}  // namespace ZEV
