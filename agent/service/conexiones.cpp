// crea_conexion: the one place where the agent's per-connection classes are
// instantiated.
#include "agent/service/conexiones.h"

int crea_conexion(int n, bool mcas, int typesource, ACE_Reactor* reactor, ParConexion& par) {
  (void)n;
  (void)mcas;
  (void)typesource;
  (void)reactor;
  // The relay tasks (WriterHost / Client_Accept and their fixed-record
  // variants) plug in here; until then no pair is built.
  par.writer.reset();
  par.acceptor.reset();
  return 0;
}
