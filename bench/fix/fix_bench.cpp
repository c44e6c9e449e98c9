// fix_bench - FIX messages per second, round-trip latency and logon time
// through the agent, beside socat as a plain TCP relay, in the same run.
//
//   fix_bench [--count N] [--pings M] [--runs R] [--logons L] [--sizes 128,1024]
//             [--only throughput|logon] [--debug LEVEL] [--logbuf MODE]
//
// Throughput and latency, against the host simulator's FIX echo, for each
// message size, R runs (socat and agent alternating, so both meet the same
// machine load), each run on a new connection:
//  - throughput: one client sends N messages back to back while a reader
//    takes the echoes; messages per second = N / (first send .. last echo);
//    every echoed byte is checked against what was sent, so a lost,
//    duplicated, reordered or cut message fails the run; the CPU
//    microseconds per message of the relay (the agent's threads, socat's
//    process for that connection) are taken from /proc;
//  - latency: M ping-pongs, one message at a time; p50 / p99 / max in us;
//  - a last line per size gives the medians over the runs and the agent's
//    throughput as a multiple of socat's.
// The session is warmed up (one echo, then 16 checked bursts of 64 messages)
// before anything is measured.
//
// Logon, against a host played by this program: L times, a client connects
// and sends one FIX logon as soon as the connection is up (as an engine
// does), and closes once answered; the next client connects at once. The
// host answers each logon as soon as it has it whole. "to host" is the time
// from the start of the connect to the host's receipt of that message,
// "answer" to the client's receipt of the answer (a refused connect is tried
// again 2 ms later and counts in both); p50 and max in ms, and the refused
// connects, for socat and for the agent (a second instance of each).
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <dirent.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/comun/socket_bench.h"
#include "comun/fixture_relay.h"
#include "comun/proceso.h"
#include "comun/loopback.h"

namespace {

using Reloj = std::chrono::steady_clock;

const char SOH = '\x01';

// A whole FIX message around `cuerpo` (fields joined by SOH, ending in SOH):
// BeginString, body length, the body, checksum.
std::string con_marco(const std::string& cuerpo) {
  std::string m = std::string("8=FIX.4.4") + SOH + "9=" + std::to_string(cuerpo.size()) + SOH + cuerpo;
  unsigned suma = 0;
  for (unsigned char c : m) suma += c;
  char fin[16];
  std::snprintf(fin, sizeof fin, "10=%03u%c", suma % 256, SOH);
  return m + fin;
}

// A FIX message of exactly `total` bytes (body padded), numbered `n`.
std::string mensaje(size_t total, unsigned n) {
  std::string cuerpo = "35=D" + std::string(1, SOH) + "34=" + std::to_string(n) + SOH + "58=";
  const std::string base = cuerpo;
  std::string m = con_marco(cuerpo + SOH);
  // The body-length digits may grow with the padding: adjust until exact.
  for (int i = 0; i < 4 && m.size() != total; ++i) {
    const long relleno = static_cast<long>(cuerpo.size() - base.size()) + static_cast<long>(total) -
                         static_cast<long>(m.size());
    cuerpo = base + std::string(static_cast<size_t>(std::max(0L, relleno)), 'x');
    m = con_marco(cuerpo + SOH);
  }
  return m;
}

// A logon numbered `n`.
std::string logon(unsigned n) {
  return con_marco(std::string("35=A") + SOH + "34=" + std::to_string(n) + SOH + "49=CLIENTE" + SOH + "56=HOST" + SOH +
                   "98=0" + SOH + "108=30" + SOH);
}

double mediana(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

struct Cifras {
  double mps = 0, mbps = 0, p50 = 0, p99 = 0, max = 0;
  double cpu_us = -1;  // CPU microseconds of the relay per message echoed
  bool ok = false;
};

// CPU nanoseconds of every thread of process `pid` so far (/proc schedstat;
// -1 when unknown). Threads that have ended are not counted: the relay's
// threads for a connection live through its measurement.
long long cpu_ns_de(pid_t pid) {
  const std::string carpeta = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(carpeta.c_str());
  if (!d) return -1;
  long long total = 0;
  bool alguno = false;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(carpeta + "/" + e->d_name + "/schedstat");
    long long ns = 0;
    if (f >> ns) {
      total += ns;
      alguno = true;
    }
  }
  ::closedir(d);
  return alguno ? total : -1;
}

// The child of `padre` (socat forks one per connection), 0 when none.
pid_t hijo_de(pid_t padre) {
  pid_t hijo = 0;
  DIR* d = ::opendir("/proc");
  if (!d) return 0;
  while (dirent* e = ::readdir(d)) {
    const pid_t p = static_cast<pid_t>(std::atoi(e->d_name));
    if (p <= 0) continue;
    std::ifstream f("/proc/" + std::string(e->d_name) + "/stat");
    std::string s((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t cierre = s.rfind(')');
    if (cierre == std::string::npos) continue;
    std::istringstream in(s.substr(cierre + 2));
    std::string estado;
    long ppid = 0;
    if (in >> estado >> ppid && ppid == padre) hijo = std::max(hijo, p);
  }
  ::closedir(d);
  return hijo;
}

// `pid_relay` is the relay process whose CPU time is taken; with
// `hijo_del_relay` it is the process that forks one child per connection,
// and the child serving this connection is measured.
Cifras mide(int puerto, size_t tamano, unsigned cuenta, unsigned pings, pid_t pid_relay, bool hijo_del_relay) {
  Cifras c;
  int fd = bench::conecta(puerto);
  if (fd < 0) return c;
  std::vector<char> buf(tamano);
  // Warm-up: the session is up once the first echo is back; then a short
  // burst (echoes checked) so that the relay's buffers are in use before
  // anything is measured, on both paths alike.
  std::string m0 = mensaje(tamano, 0);
  if (!bench::escribe_todo(fd, m0.data(), m0.size()) || !bench::lee_exacto(fd, buf.data(), tamano)) {
    ::close(fd);
    return c;
  }
  {
    std::string rafaga;
    for (unsigned i = 0; i < 64; ++i) rafaga += mensaje(tamano, i);
    std::vector<char> eco(rafaga.size());
    for (int r = 0; r < 16; ++r) {
      if (!bench::escribe_todo(fd, rafaga.data(), rafaga.size()) || !bench::lee_exacto(fd, eco.data(), eco.size()) ||
          eco != std::vector<char>(rafaga.begin(), rafaga.end())) {
        ::close(fd);
        return c;
      }
    }
  }
  if (hijo_del_relay) pid_relay = hijo_de(pid_relay);
  // Throughput.
  std::string lote;
  for (unsigned i = 1; i <= 64; ++i) lote += mensaje(tamano, i);
  const size_t total = static_cast<size_t>(cuenta) * tamano;
  bool rx_ok = true;
  const long long cpu0 = pid_relay > 0 ? cpu_ns_de(pid_relay) : -1;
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
  const long long cpu1 = cpu0 >= 0 ? cpu_ns_de(pid_relay) : -1;
  if (cpu1 >= cpu0 && cpu0 >= 0) c.cpu_us = static_cast<double>(cpu1 - cpu0) / 1e3 / cuenta;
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

// ---- logon -------------------------------------------------------------------

// The host of the logon figure: on every connection it answers each whole
// FIX message at once (with the message itself) and notes when the message
// numbered n (its field 34) arrived.
class HostLogon {
 public:
  HostLogon() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
    socklen_t l = sizeof a;
    if (fd_ < 0 || ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd_, 64) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &l) != 0)
      return;
    puerto_ = ntohs(a.sin_port);
    aceptador_ = std::thread([this] { acepta(); });
  }
  ~HostLogon() {
    ::shutdown(fd_, SHUT_RDWR);
    if (aceptador_.joinable()) aceptador_.join();
    {
      std::lock_guard<std::mutex> g(mtx_);
      for (int c : conexiones_) ::shutdown(c, SHUT_RDWR);
    }
    for (auto& h : hilos_) h.join();
    for (int c : conexiones_) ::close(c);
    if (fd_ >= 0) ::close(fd_);
  }
  HostLogon(const HostLogon&) = delete;
  HostLogon& operator=(const HostLogon&) = delete;

  int puerto() const { return puerto_; }

  // When the message numbered `n` arrived, waiting up to `ms` for it.
  bool llegada(unsigned n, Reloj::time_point& t, int ms) {
    std::unique_lock<std::mutex> g(mtx_);
    if (!cv_.wait_for(g, std::chrono::milliseconds(ms), [&] { return llegadas_.count(n) > 0; })) return false;
    t = llegadas_[n];
    return true;
  }

 private:
  void acepta() {
    for (;;) {
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) {
        if (errno == EINTR || errno == ECONNABORTED) continue;
        return;
      }
      int uno = 1;
      setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
      std::lock_guard<std::mutex> g(mtx_);
      conexiones_.push_back(c);
      hilos_.emplace_back([this, c] { atiende(c); });
    }
  }

  void atiende(int c) {
    const std::string cola = std::string(1, SOH) + "10=";
    std::string r;
    char b[4096];
    for (;;) {
      const ssize_t k = ::recv(c, b, sizeof b, 0);
      if (k <= 0) return;
      r.append(b, static_cast<size_t>(k));
      // A message ends with its checksum field: SOH "10=" three digits SOH.
      size_t fin;
      while ((fin = r.find(cola)) != std::string::npos && r.size() >= fin + cola.size() + 4) {
        const auto t = Reloj::now();
        const std::string m = r.substr(0, fin + cola.size() + 4);
        r.erase(0, m.size());
        const size_t p = m.find(std::string(1, SOH) + "34=");
        const unsigned n = p == std::string::npos ? 0 : static_cast<unsigned>(std::atoi(m.c_str() + p + 4));
        {
          std::lock_guard<std::mutex> g(mtx_);
          llegadas_.emplace(n, t);
        }
        cv_.notify_all();
        if (!bench::escribe_todo(c, m.data(), m.size())) return;
      }
    }
  }

  int fd_ = -1;
  int puerto_ = 0;
  std::thread aceptador_;
  std::mutex mtx_;
  std::condition_variable cv_;
  std::vector<int> conexiones_;
  std::vector<std::thread> hilos_;
  std::map<unsigned, Reloj::time_point> llegadas_;
};

struct Logons {
  std::vector<double> al_host_ms;    // connect .. the host has the logon
  std::vector<double> respuesta_ms;  // connect .. the client has the answer
  int rechazos = 0;                  // refused connects
  bool ok = false;
};

// `veces` connects through `puerto`, each with one logon numbered from
// `primero` on, sent the moment the connection is up, as a FIX engine does;
// each connection is closed after its answer and the next connect follows at
// once (a refused connect is tried again 2 ms later, from the same start).
Logons mide_logons(int puerto, HostLogon& host, unsigned primero, unsigned veces) {
  Logons r;
  for (unsigned i = 0; i < veces; ++i) {
    const unsigned n = primero + i;
    const std::string m = logon(n);
    std::vector<char> buf(m.size());
    const auto t0 = Reloj::now();
    int fd = -1;
    while (fd < 0 && Reloj::now() - t0 < std::chrono::seconds(10)) {
      fd = ::socket(AF_INET, SOCK_STREAM, 0);
      if (fd < 0) return r;
      int uno = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
      if (conecta_loopback(fd, puerto)) break;
      const int error = errno;
      ::close(fd);
      fd = -1;
      if (error != ECONNREFUSED) return r;
      ++r.rechazos;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    if (fd < 0) return r;
    const bool ok = bench::escribe_todo(fd, m.data(), m.size()) && bench::lee_exacto(fd, buf.data(), buf.size()) &&
                    std::memcmp(buf.data(), m.data(), m.size()) == 0;
    const auto t2 = Reloj::now();
    ::close(fd);
    Reloj::time_point t1;
    if (!ok || !host.llegada(n, t1, 5000)) return r;
    r.al_host_ms.push_back(std::chrono::duration<double, std::milli>(t1 - t0).count());
    r.respuesta_ms.push_back(std::chrono::duration<double, std::milli>(t2 - t0).count());
  }
  r.ok = true;
  return r;
}

// The agent's settings for a fixed-record connection 1 towards `puerto_host`.
std::map<std::string, std::string> ajustes_agente(int puerto_host, int puerto_agente, const std::string& debug,
                                                  const std::string& logbuf) {
  return {{"TYPESOURCE_1", "1"},
          {"ROLINTERNO_1", "G"},
          {"PORTTARGET_1", std::to_string(puerto_host)},
          {"PORTSOURCE_1", std::to_string(puerto_agente)},
          {"TCP_NODELAY", "1"},
          {"DEBUG", debug},
          {"LOGBUF", logbuf}};
}

struct Opciones {
  unsigned cuenta = 50000, pings = 2000, corridas = 3, logons = 20;
  std::vector<size_t> tamanos = {128, 1024};
  std::string debug = "0";
  std::string logbuf = "2";
  std::string solo;
};

// socat listening on a free port, relaying to 127.0.0.1:puerto_host.
std::unique_ptr<prueba::Proceso> socat_hacia(int puerto_host, int& puerto) {
  puerto = relay_prueba::puerto_libre();
  return std::unique_ptr<prueba::Proceso>(
      new prueba::Proceso({"/usr/bin/socat",
                           "TCP-LISTEN:" + std::to_string(puerto) + ",bind=127.0.0.1,reuseaddr,fork,nodelay",
                           "TCP:127.0.0.1:" + std::to_string(puerto_host) + ",nodelay"}));
}

int caudal(const Opciones& o) {
  prueba::Proceso host({HOSTSIM_BIN, "--port", "0", "--fix"});
  const std::string l = host.espera_linea("LISTENING", 5000);
  if (l.empty()) {
    std::fprintf(stderr, "hostsim did not start\n");
    return 1;
  }
  const int puerto_host = std::atoi(l.c_str() + 10);
  int puerto_socat = 0;
  std::unique_ptr<prueba::Proceso> socat = socat_hacia(puerto_host, puerto_socat);
  const int puerto_agente = relay_prueba::puerto_libre();
  relay_prueba::Instancia agente(ajustes_agente(puerto_host, puerto_agente, o.debug, o.logbuf));
  if (!agente.arranca()) return 1;

  std::printf("FIX echo through a relay: %u messages back to back, %u ping-pongs, %u runs, agent DEBUG=%s LOGBUF=%s\n",
              o.cuenta, o.pings, o.corridas, o.debug.c_str(), o.logbuf.c_str());
  std::printf("%-7s %6s %4s %12s %9s %10s %10s %10s %11s\n", "path", "bytes", "run", "msgs/s", "MB/s", "p50 us",
              "p99 us", "max us", "CPU us/msg");
  int rc = 0;
  const char* nombres[2] = {"socat", "agent"};
  for (size_t t : o.tamanos) {
    std::vector<double> mps[2], cpu[2], p50[2];
    for (unsigned corrida = 1; corrida <= o.corridas; ++corrida) {
      for (int via = 0; via < 2; ++via) {
        Cifras c = via == 0 ? mide(puerto_socat, t, o.cuenta, o.pings, socat->pid(), true)
                            : mide(puerto_agente, t, o.cuenta, o.pings, agente.pid(), false);
        if (!c.ok) {
          std::printf("%-7s %6zu %4u  FAILED\n", nombres[via], t, corrida);
          rc = 1;
          continue;
        }
        mps[via].push_back(c.mps);
        cpu[via].push_back(c.cpu_us);
        p50[via].push_back(c.p50);
        std::printf("%-7s %6zu %4u %12.0f %9.1f %10.1f %10.1f %10.1f %11.2f\n", nombres[via], t, corrida, c.mps, c.mbps,
                    c.p50, c.p99, c.max, c.cpu_us);
        std::fflush(stdout);
      }
    }
    if (mps[0].empty() || mps[1].empty()) continue;
    for (int via = 0; via < 2; ++via)
      std::printf("%-7s %6zu  med %12.0f %9s %10.1f %10s %10s %11.2f\n", nombres[via], t, mediana(mps[via]), "",
                  mediana(p50[via]), "", "", mediana(cpu[via]));
    std::printf("agent/socat %zu B: msgs/s %.2fx (median), CPU per message %.2fx\n", t,
                mediana(mps[1]) / mediana(mps[0]), mediana(cpu[1]) / mediana(cpu[0]));
    std::fflush(stdout);
  }
  agente.detiene();
  return rc;
}

int tiempos_logon(const Opciones& o) {
  HostLogon host;
  if (host.puerto() == 0) {
    std::fprintf(stderr, "the logon host did not start\n");
    return 1;
  }
  int puerto_socat = 0;
  std::unique_ptr<prueba::Proceso> socat = socat_hacia(host.puerto(), puerto_socat);
  const int puerto_agente = relay_prueba::puerto_libre();
  relay_prueba::Instancia agente(ajustes_agente(host.puerto(), puerto_agente, o.debug, o.logbuf));
  if (!agente.arranca()) return 1;

  std::printf("FIX logon through a relay: %u connects, each one logon and its answer, agent DEBUG=%s LOGBUF=%s\n",
              o.logons, o.debug.c_str(), o.logbuf.c_str());
  std::printf("%-7s %14s %14s %14s %14s %8s\n", "path", "to host p50 ms", "to host max ms", "answer p50 ms",
              "answer max ms", "refused");
  int rc = 0;
  double p50_host[2] = {0, 0};
  const char* nombres[2] = {"socat", "agent"};
  for (int via = 0; via < 2; ++via) {
    const int puerto = via == 0 ? puerto_socat : puerto_agente;
    const unsigned base = static_cast<unsigned>(via) * 100000u;
    // A first connect, not counted, finds the relay listening.
    Logons c = mide_logons(puerto, host, base + 1, 1);
    if (c.ok) c = mide_logons(puerto, host, base + 2, o.logons);
    if (!c.ok) {
      std::printf("%-7s  FAILED\n", nombres[via]);
      rc = 1;
      continue;
    }
    p50_host[via] = mediana(c.al_host_ms);
    std::printf("%-7s %14.2f %14.2f %14.2f %14.2f %8d\n", nombres[via], p50_host[via],
                *std::max_element(c.al_host_ms.begin(), c.al_host_ms.end()), mediana(c.respuesta_ms),
                *std::max_element(c.respuesta_ms.begin(), c.respuesta_ms.end()), c.rechazos);
    std::fflush(stdout);
  }
  if (rc == 0) std::printf("agent - socat, first message to host, p50: %.2f ms\n", p50_host[1] - p50_host[0]);
  agente.detiene();
  return rc;
}

}  // namespace

int main(int argc, char** argv) {
  Opciones o;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i], v = argv[i + 1];
    if (a == "--count") o.cuenta = static_cast<unsigned>(std::atoi(v.c_str()));
    else if (a == "--pings") o.pings = static_cast<unsigned>(std::atoi(v.c_str()));
    else if (a == "--runs") o.corridas = static_cast<unsigned>(std::atoi(v.c_str()));
    else if (a == "--logons") o.logons = static_cast<unsigned>(std::atoi(v.c_str()));
    else if (a == "--debug") o.debug = v;
    else if (a == "--logbuf") o.logbuf = v;
    else if (a == "--only" && (v == "throughput" || v == "logon")) o.solo = v;
    else if (a == "--sizes") {
      o.tamanos.clear();
      std::stringstream ss(v);
      std::string t;
      while (std::getline(ss, t, ',')) o.tamanos.push_back(static_cast<size_t>(std::atoi(t.c_str())));
    } else {
      std::fprintf(stderr,
                   "usage: fix_bench [--count N] [--pings M] [--runs R] [--logons L] [--sizes 128,1024]\n"
                   "                 [--only throughput|logon] [--debug LEVEL] [--logbuf MODE]\n");
      return 2;
    }
  }
  if (o.pings == 0 || o.cuenta == 0 || o.corridas == 0 || o.logons == 0) return 2;
  int rc = 0;
  if (o.solo != "logon") rc |= caudal(o);
  if (o.solo != "throughput") rc |= tiempos_logon(o);
  return rc;
}
