// Tramex: the agent's program entry. Everything else lives in the libraries.
#include <ace/OS_main.h>

#include "agent/service/process.h"

int ACE_TMAIN(int argc, ACE_TCHAR* argv[]) { return Process::instancia()->arranque(argc, argv); }
