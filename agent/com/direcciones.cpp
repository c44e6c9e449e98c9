/*
 * Supplies the log text for connections: it summarises and dumps a chain of message blocks, and
 * gets the peer's address and port from one shared lookup that reports failure.
 */
#include "agent/com/direcciones.h"

#include <ace/INET_Addr.h>
#include <ace/Message_Block.h>
#include <ace/SOCK_Stream.h>

#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "libqor/log/qor_log.h"

void dump_bloques(const ACE_Message_Block* cadena, const char* etiqueta, int nivel) {
  QOR::qorLog* lg = bitacora();
  if (!cadena) return;
  // The length covers the whole chain, while the type is that of the first block alone.
  const int total = static_cast<int>(cadena->total_length());
  const int tipo = static_cast<int>(cadena->msg_type());
  if (etiqueta && *etiqueta)
    lg->log(nivel, "\t%s::Message_Block=>Long=%d Type=%d ", etiqueta, total, tipo);
  else
    lg->log(nivel, "\tMessage_Block=>Long=%d Type=%d ", total, tipo);
  if (lg->nivel < nivel) return;
  for (const ACE_Message_Block* mb = cadena; mb; mb = mb->cont())
    if (mb->length() > 0) lg->dump(nivel, 0, mb->rd_ptr(), mb->length());
}

namespace {
bool direccion_remota(const ACE_SOCK_Stream& stream, ACE_INET_Addr& addr) {
  // The handle is tested first, so a stream that is not open is answered without asking the
  // system.
  return stream.get_handle() != ACE_INVALID_HANDLE && stream.get_remote_addr(addr) == 0;
}
}  // namespace

std::string texto_conexion(const ACE_SOCK_Stream& stream) {
  std::string t = "Connection from ";
  ACE_INET_Addr addr;
  if (direccion_remota(stream, addr)) {
    char host[INET6_ADDRSTRLEN + 1] = {};
    // If the address cannot be turned into text, the port is still added, as in "Connection from
    // :5000".
    if (addr.get_host_addr(host, sizeof host)) t += host;
    t += ":" + std::to_string(addr.get_port_number());
  }
  return t;
}

int puerto_remoto(const ACE_SOCK_Stream& stream) {
  ACE_INET_Addr addr;
  return direccion_remota(stream, addr) ? addr.get_port_number() : 0;
}
