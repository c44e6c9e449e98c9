// Provisional stand-in until the start-up and command handling exist.
#include "agent/service/process.h"

Process* Process::instancia() {
  static Process p;
  return &p;
}
int Process::arranque(int, char**) { return 0; }
