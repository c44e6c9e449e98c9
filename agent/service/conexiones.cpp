// crea_conexion: the one place where the agent's per-connection classes are
// instantiated.
#include "agent/service/conexiones.h"

#include "agent/host/writer_host.h"
#include "agent/local/client_accept.h"
#include "agent/local/rol.h"
#include "libqor/com/com_tcp.h"

int crea_conexion(int n, bool mcas, int typesource, ACE_Reactor* reactor, ParConexion& par) {
  par.writer.reset();
  par.acceptor.reset();
  if (typesource != 0) {
    // The fixed-record pair (WriterHostFix / Client_AcceptFix) is not built yet.
    return -1;
  }
  // The listener-owning writer of connection n and the acceptor it owns.
  std::unique_ptr<WriterHost> writer(new WriterHost(n, mcas ? 1 : 0, new QOR::Com_TCP(QOR::Com::CLIENTE)));
  std::unique_ptr<Client_Accept> acceptor(new Client_Accept(n, ROL_GATEWAY, reactor, mcas ? 1 : 0, writer.get()));
  writer->set_acceptor_1(acceptor.get());
  par.writer = std::move(writer);
  par.acceptor = std::move(acceptor);
  return 0;
}
