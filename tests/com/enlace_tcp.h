// A connected pair of ACE socket streams over loopback (listener on port 0),
// closed on destruction; and small raw helpers for a peer that speaks the
// message-layer framing by hand.
#pragma once

#include <ace/INET_Addr.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace prueba {

struct Enlace {
  ACE_SOCK_Acceptor aceptor;
  ACE_SOCK_Stream a;  // one end
  ACE_SOCK_Stream b;  // the other end

  Enlace() {
    ACE_INET_Addr dir(static_cast<u_short>(0), "127.0.0.1");
    EXPECT_EQ(aceptor.open(dir, 1), 0);
    aceptor.get_local_addr(dir);
    ACE_SOCK_Connector c;
    EXPECT_EQ(c.connect(a, dir), 0);
    EXPECT_EQ(aceptor.accept(b), 0);
  }
  ~Enlace() {
    a.close();
    b.close();
    aceptor.close();
  }
};

// "3" + codes + continuation + big-endian length.
inline std::string cabecera(char comp, char cif, char cont, size_t n) {
  std::string h = {'3', comp, cif, cont, static_cast<char>((n >> 8) & 0xFF), static_cast<char>(n & 0xFF)};
  return h;
}

inline bool escribe(ACE_SOCK_Stream& s, const std::string& d) {
  return s.send_n(d.data(), d.size()) == static_cast<ssize_t>(d.size());
}

// Reads exactly n bytes (time-out in seconds); empty on failure.
inline std::string lee(ACE_SOCK_Stream& s, size_t n, int segundos = 10) {
  std::string d(n, '\0');
  ACE_Time_Value tv(segundos);
  if (n && s.recv_n(&d[0], n, &tv) != static_cast<ssize_t>(n)) return {};
  return d;
}

}  // namespace prueba
