// A connected pair of loopback TCP sockets (listener bound to port 0).
#pragma once

#include <ace/INET_Addr.h>
#include <ace/OS_NS_stropts.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>
#include <sys/socket.h>

#include <chrono>
#include <string>
#include <thread>

namespace prueba {

class Par_Sockets {
 public:
  // `rcvbuf` > 0 sets the receiving side's buffer before connecting.
  explicit Par_Sockets(int rcvbuf = 0) {
    ACE_INET_Addr local(static_cast<u_short>(0), "127.0.0.1");
    ACE_SOCK_Acceptor acc;
    if (acc.open(local, 1) == -1) return;
    ACE_INET_Addr real;
    acc.get_local_addr(real);
    ACE_SOCK_Connector con;
    ACE_SOCK_Stream s;
    if (rcvbuf > 0) {
      s.open(SOCK_STREAM, PF_INET, 0, 0);
      s.set_option(SOL_SOCKET, SO_RCVBUF, &rcvbuf, sizeof rcvbuf);
    }
    ACE_INET_Addr destino(real.get_port_number(), "127.0.0.1");
    if (con.connect(s, destino) == -1) return;
    acc.accept(emisor);
    receptor = s;
    acc.close();
  }
  ~Par_Sockets() {
    emisor.close();
    receptor.close();
  }
  Par_Sockets(const Par_Sockets&) = delete;
  Par_Sockets& operator=(const Par_Sockets&) = delete;

  bool listo() const { return emisor.get_handle() != ACE_INVALID_HANDLE && receptor.get_handle() != ACE_INVALID_HANDLE; }

  void envia(const std::string& datos) { emisor.send_n(datos.data(), datos.size()); }

  // Waits (briefly) until at least `n` bytes are pending at the receiver.
  bool espera_pendientes(int n) {
    for (int i = 0; i < 400; ++i) {
      int p = 0;
      ACE_OS::ioctl(receptor.get_handle(), FIONREAD, &p);
      if (p >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }
  int pendientes() {
    int p = 0;
    ACE_OS::ioctl(receptor.get_handle(), FIONREAD, &p);
    return p;
  }

  ACE_SOCK_Stream emisor;    // the peer that writes
  ACE_SOCK_Stream receptor;  // the side under test
};

// Bytes from a text with escapes, for readability of the tables.
inline std::string bytes(std::initializer_list<int> v) {
  std::string s;
  for (int c : v) s.push_back(static_cast<char>(c));
  return s;
}

}  // namespace prueba
