// Blocking loopback socket helpers shared by the benchmark programs.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <thread>

#include "comun/loopback.h"

namespace bench {

// Connects to 127.0.0.1:puerto with TCP_NODELAY, retrying while the listener
// comes up (intentos × pausa_ms). -1 when it never answers.
inline int conecta(int puerto, int intentos = 200, int pausa_ms = 50) {
  for (int i = 0; i < intentos; ++i) {
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    if (conecta_loopback(fd, puerto)) {
      int uno = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
      return fd;
    }
    ::close(fd);
    std::this_thread::sleep_for(std::chrono::milliseconds(pausa_ms));
  }
  return -1;
}

// Writes all n bytes; false when the peer is gone.
inline bool escribe_todo(int fd, const char* p, size_t n) {
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

// Reads exactly n bytes; false on close or error.
inline bool lee_exacto(int fd, char* p, size_t n) {
  while (n > 0) {
    ssize_t r = ::recv(fd, p, n, 0);
    if (r <= 0) return false;
    p += r;
    n -= static_cast<size_t>(r);
  }
  return true;
}

}  // namespace bench
