// clientsim - the local client simulator: sends records to an agent (or,
// presenting itself, straight to a host), and checks and times what comes
// back. See USO_CLIENTSIM for the options.
#include "tools/clientsim/cliente_sim.h"
#include "tools/clientsim/opciones_cliente.h"
#include "tools/simcomun/linea_opciones.h"

int main(int argc, char** argv) {
  Opciones_Cliente o;
  if (!sim::arranca(argc, argv, o, lee_opciones, "clientsim", USO_CLIENTSIM)) return 2;
  Cliente_Sim cliente(o);
  return cliente.ejecuta();
}
