// Fuzz target: the message layer on the agent's end of a host connection,
// facing a hostile host. The input is the host's side of the conversation:
//   byte 0, bit 0: the agent starts the key exchange (its first enciphered
//     send, as a session writer does) before it reads; otherwise it only
//     reads messages (a key message then makes it answer the exchange);
//   then steps [kind][length, 2 bytes big-endian][bytes]:
//     even kind: the bytes go as they are - headers, lengths, continuations
//       and segment joins of the host's choosing;
//     odd kind: the bytes are enciphered under the public key the agent has
//       just sent and go as one key message, as a host taking part in the
//       exchange would send a session key of any length and content.
// The host then closes its side. Nothing may crash, read out of bounds, leak
// or wait past the one-second time-outs.
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ace/SOCK_Stream.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libqor/codec/cifrado_pool.h"
#include "libqor/com/com_tcp.h"

namespace {

// A key message of the agent read from `fd` within `ms` (its payload: the
// agent's public key), or empty. Whatever else the agent sent is skipped.
std::string lee_clave_del_agente(int fd, int ms) {
  std::string recibido;
  const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    size_t p = 0;
    while (p + 6 <= recibido.size()) {
      const uint32_t n = (uint32_t(static_cast<unsigned char>(recibido[p + 4])) << 8) |
                         static_cast<unsigned char>(recibido[p + 5]);
      if (recibido[p] != '3') return std::string();  // not the layer's header: give up
      if (p + 6 + n > recibido.size()) break;
      if (recibido[p + 3] == '1') return recibido.substr(p + 6, n);
      p += 6 + n;
    }
    const auto resto = std::chrono::duration_cast<std::chrono::milliseconds>(fin - std::chrono::steady_clock::now());
    if (resto.count() <= 0) return std::string();
    pollfd pf{fd, POLLIN, 0};
    if (::poll(&pf, 1, static_cast<int>(resto.count())) <= 0) return std::string();
    char b[4096];
    const ssize_t r = ::recv(fd, b, sizeof b, 0);
    if (r <= 0) return std::string();
    recibido.append(b, static_cast<size_t>(r));
  }
}

void envia_todo(int fd, const unsigned char* d, size_t n) {
  while (n > 0) {
    const ssize_t w = ::send(fd, d, n, MSG_NOSIGNAL);
    if (w <= 0) return;
    d += w;
    n -= static_cast<size_t>(w);
  }
}

// The host: plays the steps, then closes its writing side.
void host(int fd, const uint8_t* datos, size_t n) {
  Cifrado_Pool pool;
  Cifrado_i* rsa = pool.cifra.obtener('2');
  std::string clave_agente;
  size_t p = 0;
  while (p + 3 <= n) {
    const uint8_t tipo = datos[p];
    size_t largo = (size_t(datos[p + 1]) << 8) | datos[p + 2];
    p += 3;
    if (largo > n - p) largo = n - p;
    const uint8_t* paso = datos + p;
    p += largo;
    if ((tipo & 1) == 0) {
      envia_todo(fd, paso, largo);
      continue;
    }
    if (clave_agente.empty()) clave_agente = lee_clave_del_agente(fd, 1000);
    if (clave_agente.empty() || !rsa || largo == 0) continue;
    rsa->set_clave(reinterpret_cast<const unsigned char*>(clave_agente.data()),
                   static_cast<uint32_t>(clave_agente.size()), 1);
    unsigned char* cifrado = nullptr;
    uint32_t n_cifrado = 0;
    if (rsa->encriptar(cifrado, n_cifrado, paso, static_cast<uint32_t>(largo), true) != 0) continue;
    std::unique_ptr<unsigned char[]> guarda(cifrado);
    if (n_cifrado > QOR::Com::MAX_SEGMENTO) continue;
    const unsigned char cabecera[6] = {'3', '0', '3', '1', static_cast<unsigned char>(n_cifrado >> 8),
                                       static_cast<unsigned char>(n_cifrado)};
    envia_todo(fd, cabecera, sizeof cabecera);
    envia_todo(fd, cifrado, n_cifrado);
  }
  ::shutdown(fd, SHUT_WR);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  int par[2];
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, par) != 0) return 0;
  std::thread lado_host(host, par[1], data + 1, size - 1);
  {
    ACE_SOCK_Stream stream;
    stream.set_handle(par[0]);
    // The agent's objects are clients of the exchange; one-second limits.
    QOR::Com_TCP com(QOR::Com::CLIENTE, 1);
    com.set_stream(&stream);
    if (data[0] & 1) {
      static const char kDato[] = "0007";
      com.set_puntero(kDato, 4, 0);
      com.set_compresion('0');
      com.set_cifrado('3');
      (void)com.enviar(0, 1);
    }
    for (int i = 0; i < 8; ++i) {
      const int r = com.recibir(1);
      if (r <= 0) break;
      // Every byte the layer says it holds must be readable.
      const unsigned char* m = com.get_item(0);
      static volatile unsigned sumidero = 0;
      for (int k = 0; m && k < com.longitud_total(0); ++k) sumidero = sumidero + m[k];
    }
    ::shutdown(par[0], SHUT_RDWR);
  }
  lado_host.join();
  ::close(par[0]);
  ::close(par[1]);
  return 0;
}
