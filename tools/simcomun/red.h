// Small POSIX socket helpers for the simulators.
#pragma once

#include <cstddef>
#include <string>

// Owns one file descriptor.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { cierra(); }
  Descriptor(Descriptor&& o) noexcept : fd_(o.fd_) { o.fd_ = -1; }
  Descriptor& operator=(Descriptor&& o) noexcept {
    if (this != &o) {
      cierra();
      fd_ = o.fd_;
      o.fd_ = -1;
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int fd() const { return fd_; }
  bool valido() const { return fd_ >= 0; }
  void cierra();

 private:
  int fd_ = -1;
};

// A listening TCP socket on 127.0.0.1 or `direccion` (port 0 = ephemeral).
// Invalid on failure; `puerto` receives the port actually bound.
Descriptor escucha(const std::string& direccion, int puerto, int& puerto_real);

// Connects to host:port (IPv4 dotted or a name); invalid on failure.
Descriptor conecta(const std::string& host, int puerto);

// Writes all n bytes (retrying short writes); false when the peer is gone.
bool envia_todo(int fd, const void* datos, size_t n);

// "address:port" of the peer, or "?" when unknown.
std::string texto_peer(int fd);

// Sets TCP_NODELAY.
void sin_retardo(int fd);
