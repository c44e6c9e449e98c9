// fix_bench - FIX messages per second and round-trip latency through the
// agent, beside socat as a plain TCP relay, in the same run and against the
// same host (the host simulator echoing FIX units unchanged).
//
//   fix_bench [--count N] [--pings M] [--sizes 128,1024] [--debug LEVEL] [--logbuf MODE]
//
// For each path and message size:
//  - throughput: one client sends N messages back to back while a reader
//    takes the echoes; messages per second = N / (first send .. last echo);
//    every echoed byte is checked against what was sent, so a lost,
//    duplicated, reordered or cut message fails the run; the agent's CPU
//    microseconds per message are taken from its /proc figures (socat forks
//    a process per connection, so none are shown for it);
//  - latency: M ping-pongs, one message at a time; p50 / p99 / max in us.
// The session is warmed up (one echo) before anything is measured.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/comun/socket_bench.h"
#include "comun/fixture_relay.h"
#include "comun/proceso.h"

namespace {

using Reloj = std::chrono::steady_clock;

// A FIX message of exactly `total` bytes (body padded), numbered `n`.
std::string mensaje(size_t total, unsigned n) {
  const char soh = '\x01';
  auto arma = [&](const std::string& cuerpo) {
    std::string m = std::string("8=FIX.4.4") + soh + "9=" + std::to_string(cuerpo.size()) + soh + cuerpo;
    unsigned suma = 0;
    for (unsigned char c : m) suma += c;
    char fin[16];
    std::snprintf(fin, sizeof fin, "10=%03u%c", suma % 256, soh);
    return m + fin;
  };
  std::string cuerpo = "35=D" + std::string(1, soh) + "34=" + std::to_string(n) + soh + "58=";
  const std::string base = cuerpo;
  std::string m = arma(cuerpo + soh);
  // The body-length digits may grow with the padding: adjust until exact.
  for (int i = 0; i < 4 && m.size() != total; ++i) {
    const long relleno = static_cast<long>(cuerpo.size() - base.size()) + static_cast<long>(total) -
                         static_cast<long>(m.size());
    cuerpo = base + std::string(static_cast<size_t>(std::max(0L, relleno)), 'x');
    m = arma(cuerpo + soh);
  }
  return m;
}

struct Cifras {
  double mps = 0, mbps = 0, p50 = 0, p99 = 0, max = 0;
  double cpu_us = -1;  // CPU microseconds of the relay process per message echoed
  bool ok = false;
};

// `pid_relay` (when > 0) is the relay process whose CPU time is taken.
Cifras mide(int puerto, size_t tamano, unsigned cuenta, unsigned pings, pid_t pid_relay) {
  Cifras c;
  int fd = bench::conecta(puerto);
  if (fd < 0) return c;
  std::vector<char> buf(tamano);
  // Warm-up: the session is up once the first echo is back.
  std::string m0 = mensaje(tamano, 0);
  if (!bench::escribe_todo(fd, m0.data(), m0.size()) || !bench::lee_exacto(fd, buf.data(), tamano)) {
    ::close(fd);
    return c;
  }
  // Throughput.
  std::string lote;
  for (unsigned i = 1; i <= 64; ++i) lote += mensaje(tamano, i);
  const size_t total = static_cast<size_t>(cuenta) * tamano;
  bool rx_ok = true;
  const long cpu0 = pid_relay > 0 ? relay_prueba::tiempo_cpu_de(pid_relay) : -1;
  Reloj::time_point inicio = Reloj::now(), fin;
  std::thread lector([&] {
    std::vector<char> b(1 << 16);
    size_t leidos = 0;
    while (leidos < total) {
      ssize_t k = ::recv(fd, b.data(), std::min(b.size(), total - leidos), 0);
      if (k <= 0) {
        rx_ok = false;
        break;
      }
      // The echo is the sent stream: the batch of 64 messages over and over.
      for (size_t i = 0; i < static_cast<size_t>(k);) {
        const size_t pos = (leidos + i) % lote.size();
        const size_t trozo = std::min(static_cast<size_t>(k) - i, lote.size() - pos);
        if (std::memcmp(b.data() + i, lote.data() + pos, trozo) != 0) {
          std::fprintf(stderr, "echo differs from what was sent at byte %zu\n", leidos + i);
          rx_ok = false;
          break;
        }
        i += trozo;
      }
      if (!rx_ok) break;
      leidos += static_cast<size_t>(k);
    }
    fin = Reloj::now();
  });
  bool tx_ok = true;
  for (unsigned enviados = 0; enviados < cuenta && tx_ok;) {
    const unsigned k = std::min(64u, cuenta - enviados);
    tx_ok = bench::escribe_todo(fd, lote.data(), k * tamano);
    enviados += k;
  }
  lector.join();
  if (!tx_ok || !rx_ok) {
    ::close(fd);
    return c;
  }
  if (cpu0 >= 0)
    c.cpu_us = static_cast<double>(relay_prueba::tiempo_cpu_de(pid_relay) - cpu0) / sysconf(_SC_CLK_TCK) * 1e6 / cuenta;
  const double s = std::chrono::duration<double>(fin - inicio).count();
  c.mps = cuenta / s;
  c.mbps = static_cast<double>(total) / s / 1e6;
  // Latency: one message at a time.
  std::vector<double> us;
  us.reserve(pings);
  for (unsigned i = 0; i < pings; ++i) {
    const std::string m = mensaje(tamano, i);
    const auto t0 = Reloj::now();
    if (!bench::escribe_todo(fd, m.data(), m.size()) || !bench::lee_exacto(fd, buf.data(), tamano)) {
      ::close(fd);
      return c;
    }
    us.push_back(std::chrono::duration<double, std::micro>(Reloj::now() - t0).count());
  }
  ::close(fd);
  std::sort(us.begin(), us.end());
  c.p50 = us[us.size() / 2];
  c.p99 = us[std::min(us.size() - 1, us.size() * 99 / 100)];
  c.max = us.back();
  c.ok = true;
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  unsigned cuenta = 50000, pings = 2000;
  std::vector<size_t> tamanos = {128, 1024};
  std::string debug = "0";
  std::string logbuf = "2";
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--count") cuenta = static_cast<unsigned>(std::atoi(v.c_str()));
    else if (a == "--pings") pings = static_cast<unsigned>(std::atoi(v.c_str()));
    else if (a == "--debug") debug = v;
    else if (a == "--logbuf") logbuf = v;
    else if (a == "--sizes") {
      tamanos.clear();
      std::stringstream ss(v);
      std::string t;
      while (std::getline(ss, t, ',')) tamanos.push_back(static_cast<size_t>(std::atoi(t.c_str())));
    } else {
      std::fprintf(stderr, "usage: fix_bench [--count N] [--pings M] [--sizes 128,1024] [--debug LEVEL] [--logbuf MODE]\n");
      return 2;
    }
  }
  if (pings == 0 || cuenta == 0) return 2;

  prueba::Proceso host({HOSTSIM_BIN, "--port", "0", "--fix"});
  const std::string l = host.espera_linea("LISTENING", 5000);
  if (l.empty()) {
    std::fprintf(stderr, "hostsim did not start\n");
    return 1;
  }
  const int puerto_host = std::atoi(l.c_str() + 10);

  const int puerto_socat = relay_prueba::puerto_libre();
  prueba::Proceso socat({"/usr/bin/socat",
                         "TCP-LISTEN:" + std::to_string(puerto_socat) + ",bind=127.0.0.1,reuseaddr,fork,nodelay",
                         "TCP:127.0.0.1:" + std::to_string(puerto_host) + ",nodelay"});

  const int puerto_agente = relay_prueba::puerto_libre();
  relay_prueba::Instancia agente({{"TYPESOURCE_1", "1"},
                                  {"ROLINTERNO_1", "G"},
                                  {"PORTTARGET_1", std::to_string(puerto_host)},
                                  {"PORTSOURCE_1", std::to_string(puerto_agente)},
                                  {"TCP_NODELAY", "1"},
                                  {"DEBUG", debug},
                                  {"LOGBUF", logbuf}});
  if (!agente.arranca()) return 1;

  std::printf("FIX echo through a relay: %u messages back to back, %u ping-pongs, agent DEBUG=%s LOGBUF=%s\n", cuenta,
              pings, debug.c_str(), logbuf.c_str());
  std::printf("%-7s %6s %12s %9s %10s %10s %10s %11s\n", "path", "bytes", "msgs/s", "MB/s", "p50 us", "p99 us", "max us",
              "CPU us/msg");
  int rc = 0;
  for (size_t t : tamanos) {
    for (int via = 0; via < 2; ++via) {
      const char* nombre = via == 0 ? "socat" : "agent";
      Cifras c = mide(via == 0 ? puerto_socat : puerto_agente, t, cuenta, pings, via == 0 ? -1 : agente.pid());
      if (!c.ok) {
        std::printf("%-7s %6zu  FAILED\n", nombre, t);
        rc = 1;
        continue;
      }
      std::printf("%-7s %6zu %12.0f %9.1f %10.1f %10.1f %10.1f %11.2f\n", nombre, t, c.mps, c.mbps, c.p50, c.p99, c.max,
                  c.cpu_us);
      std::fflush(stdout);
    }
  }
  agente.detiene();
  return rc;
}
