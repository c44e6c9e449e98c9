// hostsim - the central host simulator: a TCP server that answers the
// presentation, echoes records and blocks, sends heartbeats and scripted
// units, and counts what it receives. See USO_HOSTSIM for the options.
#include <csignal>

#include <atomic>

#include "tools/hostsim/opciones_host.h"
#include "tools/hostsim/servidor_host.h"
#include "tools/simcomun/linea_opciones.h"

namespace {
std::atomic<bool> g_detener{false};
extern "C" void al_senal(int) { g_detener = true; }
}  // namespace

int main(int argc, char** argv) {
  Opciones_Host o;
  if (!sim::arranca(argc, argv, o, lee_opciones, "hostsim", USO_HOSTSIM)) return 2;
  std::signal(SIGINT, al_senal);
  std::signal(SIGTERM, al_senal);
  Servidor_Host servidor(o);
  if (!servidor.prepara()) return 1;
  servidor.sirve(g_detener);
  servidor.termina();
  return 0;
}
