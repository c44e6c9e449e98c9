// The loopback address the tests' and benchmarks' peers listen on.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <cstdint>

// 127.0.0.1:puerto.
inline sockaddr_in direccion_loopback(int puerto) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(puerto));
  inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
  return a;
}

// connect() of `fd` to 127.0.0.1:puerto; true when it is connected.
inline bool conecta_loopback(int fd, int puerto) {
  const sockaddr_in a = direccion_loopback(puerto);
  return ::connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) == 0;
}
