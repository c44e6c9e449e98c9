// Socket options from the configuration, block dumps and peer texts.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <ace/Message_Block.h>

#include "agent/com/direcciones.h"
#include "agent/com/opciones_socket.h"
#include "entorno_prueba.h"
#include "par_sockets.h"

namespace {

// Applies configured TCP options to a real loopback socket and asks the kernel what stuck, then
// checks peer texts and the dump of a block chain. Settings are placed before the call under test
// reads prueba::ajustes(), and marca() comes before it so that nuevo() gives the log to search.
// The helper drops getsockopt's result, so a failed query shows up as -1.
int opcion(ACE_HANDLE h, int nivel, int op) {
  int v = -1;
  socklen_t l = sizeof v;
  getsockopt(h, nivel, op, &v, &l);
  return v;
}

TEST(OpcionesSocket, BufferDeEnvioPedidoYEstablecido) {
  prueba::Ajuste a("TCP_SNDBUF", "65535");
  prueba::Par_Sockets par;
  prueba::Registro::instancia().marca();
  ACE_HANDLE h = par.receptor.get_handle();
  EXPECT_EQ(SetTcpOption(h, "TCP_SNDBUF", prueba::ajustes().socket), 0);
  const int real = opcion(h, SOL_SOCKET, SO_SNDBUF);
  // Linux doubles the size asked for and caps it by a system limit, so 65535 usually reads back as
  // 131070. Hence a lower bound here, and the log is compared with the value read.
  EXPECT_GE(real, 65535);
  std::string log = prueba::Registro::instancia().nuevo();
  EXPECT_NE(log.find("SetTcpOption=>IDENT=ZEVKOR, KEY=TCP_SNDBUF VALUE=65535"), std::string::npos);
  EXPECT_NE(log.find("OPCION=TCP_SNDBUF VALOR-REQUERIDO=65535 VALOR-ESTABLECIDO=" + std::to_string(real)),
            std::string::npos);
}

TEST(OpcionesSocket, ClaveAusenteSoloMuestraElValorActual) {
  prueba::Par_Sockets par;
  prueba::Registro::instancia().marca();
  ACE_HANDLE h = par.receptor.get_handle();
  EXPECT_EQ(SetTcpOption(h, "TCP_NODELAY", prueba::ajustes().socket), 0);
  EXPECT_EQ(opcion(h, IPPROTO_TCP, TCP_NODELAY), 0);
  std::string log = prueba::Registro::instancia().nuevo();
  EXPECT_NE(log.find("OPCION=TCP_NODELAY VALOR-ESTABLECIDO=0"), std::string::npos);
  // With no key nothing is requested, so the log may show only the current value.
  EXPECT_EQ(log.find("VALOR-REQUERIDO"), std::string::npos);
}

TEST(OpcionesSocket, NoDelayActivado) {
  prueba::Ajuste a("TCP_NODELAY", "1");
  prueba::Par_Sockets par;
  ACE_HANDLE h = par.receptor.get_handle();
  SetTcpOption(h, "TCP_NODELAY", prueba::ajustes().socket);
  // Only nonzero is promised for a flag that is on, so the test doesn't ask for 1.
  EXPECT_NE(opcion(h, IPPROTO_TCP, TCP_NODELAY), 0);
}

TEST(OpcionesSocket, KeepaliveConTiemposPorSocket) {
  // Three different values, so that two options swapped by mistake would show.
  prueba::Ajuste a("TCP_KEEPIDLE", "5");
  prueba::Ajuste b("TCP_KEEPINTVL", "2");
  prueba::Ajuste c("TCP_KEEPCNT", "4");
  prueba::Par_Sockets par;
  prueba::Registro::instancia().marca();
  ACE_HANDLE h = par.receptor.get_handle();
  EXPECT_EQ(SetKeepaliveOptions(h, prueba::ajustes().socket), 0);
  EXPECT_EQ(opcion(h, SOL_SOCKET, SO_KEEPALIVE), 1);
  EXPECT_EQ(opcion(h, IPPROTO_TCP, TCP_KEEPIDLE), 5);
  EXPECT_EQ(opcion(h, IPPROTO_TCP, TCP_KEEPINTVL), 2);
  EXPECT_EQ(opcion(h, IPPROTO_TCP, TCP_KEEPCNT), 4);
  EXPECT_NE(prueba::Registro::instancia().nuevo().find("TCP_KEEPIDLE=5, TCP_KEEPINTVL=2, TCP_KEEPCNT=4"),
            std::string::npos);
}

TEST(OpcionesSocket, KeepaliveEnSocketInvalidoFalla) {
  EXPECT_EQ(SetKeepaliveOptions(ACE_INVALID_HANDLE, prueba::ajustes().socket), -1);
}

TEST(Direcciones, TextoYPuertoDelPeer) {
  prueba::Par_Sockets par;
  ACE_INET_Addr local;
  // emisor is the accepted end, so its local port is the one receptor sees as remote.
  par.emisor.get_local_addr(local);
  EXPECT_EQ(puerto_remoto(par.receptor), local.get_port_number());
  EXPECT_EQ(texto_conexion(par.receptor), "Connection from 127.0.0.1:" + std::to_string(local.get_port_number()));
  // Never connected: the port falls back to 0 and the text stops after its prefix.
  ACE_SOCK_Stream cerrado;
  EXPECT_EQ(puerto_remoto(cerrado), 0);
  EXPECT_EQ(texto_conexion(cerrado), "Connection from ");
}

TEST(Direcciones, DumpDeCadenaUnaCabeceraConLaLongitudTotal) {
  ACE_Message_Block a(10), b(4);
  a.copy("0123456789", 10);
  b.msg_type(ACE_Message_Block::MB_DATA);
  a.cont(&b);
  prueba::Registro::instancia().marca();
  dump_bloques(&a, "LocalWriter9", 10);
  // b is destroyed before a, so the link is cut while both still exist.
  a.cont(nullptr);
  std::string log = prueba::Registro::instancia().nuevo();
  EXPECT_NE(log.find("\tLocalWriter9::Message_Block=>Long=10 Type=1 "), std::string::npos);
  // The second search starts one past the first match; finding nothing proves that the chain of
  // two blocks gave one header.
  EXPECT_EQ(log.find("Message_Block=>", log.find("Message_Block=>") + 1), std::string::npos);
}

}  // namespace
