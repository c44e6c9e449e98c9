// crea_conexion: the one place where the agent's per-connection classes are
// instantiated.
#include "agent/sesion/conexiones.h"

#include "agent/host/vigia_escucha.h"
#include "agent/host/vigia_escucha_fix.h"
#include "agent/sesion/client_accept.h"
#include "agent/sesion/client_accept_fix.h"
#include "libqor/com/com_tcp.h"

namespace {

// Links the listener watcher to the acceptor it owns and hands both to the
// main task.
template <class WRITER, class ACCEPTOR>
int une(std::unique_ptr<WRITER> writer, std::unique_ptr<ACCEPTOR> acceptor, ParConexion& par) {
  writer->set_acceptor_1(acceptor.get());
  par.writer = std::move(writer);
  par.acceptor = std::move(acceptor);
  return 0;
}

}  // namespace

int crea_conexion(const AjustesConexion& ajustes, bool mcas, int typesource, ACE_Reactor* reactor,
                  ParConexion& par) {
  par.writer.reset();
  par.acceptor.reset();
  const short es_mcas = mcas ? 1 : 0;
  if (typesource == 1) {
    // The fixed-record pair: FIX units carried untouched, several clients at once.
    std::unique_ptr<VigiaEscuchaFix> writer(new VigiaEscuchaFix(ajustes, new QOR::Com_TCP(QOR::Com::CLIENTE)));
    return une(std::move(writer),
               std::unique_ptr<Client_AcceptFix>(new Client_AcceptFix(ajustes, reactor, es_mcas)), par);
  }
  if (typesource != 0) return -1;
  // The listener watcher of connection n and the acceptor it owns.
  std::unique_ptr<VigiaEscucha> writer(new VigiaEscucha(ajustes, new QOR::Com_TCP(QOR::Com::CLIENTE)));
  std::unique_ptr<Client_Accept> acceptor(new Client_Accept(ajustes, reactor, es_mcas, writer.get()));
  return une(std::move(writer), std::move(acceptor), par);
}
