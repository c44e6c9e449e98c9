/*
 * Opens IPv4 TCP sockets for either end of a connection and sends over them. escucha and conecta
 * hand back a Descriptor owning the socket, invalid on failure; an early return closes a
 * half-prepared socket through its destructor. The other functions borrow a plain fd and leave
 * closing to its owner.
 */
#include "tools/simcomun/red.h"

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

void Descriptor::cierra() {
  if (fd_ >= 0) ::close(fd_);
  // Makes a second call, such as the destructor's, do nothing.
  fd_ = -1;
}

Descriptor escucha(const std::string& direccion, int puerto, int& puerto_real) {
  Descriptor d(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!d.valido()) return d;
  int uno = 1;
  // Lets a restarted simulator bind while old connections on the port are still in TIME_WAIT.
  setsockopt(d.fd(), SOL_SOCKET, SO_REUSEADDR, &uno, sizeof uno);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(puerto));
  if (inet_pton(AF_INET, direccion.empty() ? "127.0.0.1" : direccion.c_str(), &a.sin_addr) != 1)
    return Descriptor();
  if (::bind(d.fd(), reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(d.fd(), 64) != 0)
    return Descriptor();
  socklen_t l = sizeof a;
  // Overwrites `a` with the bound address; with port 0 only the kernel knows the number.
  getsockname(d.fd(), reinterpret_cast<sockaddr*>(&a), &l);
  puerto_real = ntohs(a.sin_port);
  return d;
}

Descriptor conecta(const std::string& host, int puerto) {
  addrinfo pista{};
  pista.ai_family = AF_INET;
  pista.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const std::string p = std::to_string(puerto);
  if (getaddrinfo(host.c_str(), p.c_str(), &pista, &res) != 0 || !res) return Descriptor();
  Descriptor d(::socket(res->ai_family, res->ai_socktype | SOCK_CLOEXEC, res->ai_protocol));
  // Only the first address is tried, and `res` must outlive this call.
  if (d.valido() && ::connect(d.fd(), res->ai_addr, res->ai_addrlen) != 0) d.cierra();
  freeaddrinfo(res);
  return d;
}

bool envia_todo(int fd, const void* datos, size_t n) {
  const char* p = static_cast<const char*>(datos);
  while (n > 0) {
    ssize_t w = ::send(fd, p, n, MSG_NOSIGNAL);
    // Interrupted before any byte was taken, so the same range is sent again.
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) return false;
    p += w;
    n -= static_cast<size_t>(w);
  }
  return true;
}

std::string texto_peer(int fd) {
  sockaddr_in a{};
  socklen_t l = sizeof a;
  if (getpeername(fd, reinterpret_cast<sockaddr*>(&a), &l) != 0) return "?";
  char h[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a.sin_addr, h, sizeof h);
  return std::string(h) + ":" + std::to_string(ntohs(a.sin_port));
}

void sin_retardo(int fd) {
  int uno = 1;
  setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
}
