// clientsim - the local client simulator: sends records to an agent (or,
// presenting itself, straight to a host), and checks and times what comes
// back. See USO_CLIENTSIM for the options.
#include <csignal>
#include <cstdio>

#include "tools/clientsim/cliente_sim.h"
#include "tools/clientsim/opciones_cliente.h"

int main(int argc, char** argv) {
  Opciones_Cliente o;
  std::string error;
  if (!lee_opciones(argc, argv, o, error)) {
    std::fprintf(stderr, "clientsim: %s\n%s", error.c_str(), USO_CLIENTSIM);
    return 2;
  }
  std::signal(SIGPIPE, SIG_IGN);
  Cliente_Sim cliente(o);
  return cliente.ejecuta();
}
