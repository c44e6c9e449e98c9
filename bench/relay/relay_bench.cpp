// relay_bench - 100-byte records through the agent, beside socat as a plain
// TCP relay and beside the host simulator reached directly, in one run.
//
//   relay_bench [--count N] [--pings M] [--runs R] [--seconds S] [--connects C]
//               [--only one-way|round-trip|two-way|connects]
//
// Paths: "directo" (client -> host simulator), "socat" (client -> socat ->
// host simulator), "agente" (client -> agent -> host simulator), the agent in
// pass-through ("NGMC": records one by one both ways) and in "MCAS" (records
// aggregated into compressed blocks towards the host).
//  - one way: the client writes N records back to back (64-KiB writes); the
//    time runs from the first write until the host simulator has counted all
//    N ("stats" on its standard input); records/s and MB/s of records;
//  - round trip: M ping-pongs of one record through a host that echoes it;
//    p50 / p99 / max in microseconds, what the relay adds over "directo",
//    and the relay's context switches (all threads) per round trip.
//  - two way: the client streams numbered records for S seconds while the
//    host echoes every record; a second thread of the client reads the echo
//    and checks that every record comes back once and in order, and the host
//    counts what it received. Records/s each way and the relay's CPU seconds
//    per million records sent (each crosses the relay twice). A session that
//    ends, a record lost, duplicated or out of order fails the run loudly
//    (exit status 1).
//  - connects: C + 1 clients one after the other, each connects, sends one
//    record, waits for its echo and closes; the next one connects at once
//    after the close, a refused connect being tried again 2 ms later. The
//    time from the start of the connect that was taken to the echo ("first
//    echo"), and from the previous client's close to the echo ("next
//    client", refused connects included); p50 and max over C (the first
//    client, which finds the listener open, is not counted), and the refused
//    connects (in all, and the most before one client). socat runs with
//    fork here, so it serves each client at once.
// Each figure is measured R times; min / median / max are printed so the
// machine's noise is visible. The agent runs with DEBUG=0.
#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/comun/socket_bench.h"
#include "comun/fixture_relay.h"
#include "comun/proceso.h"
#include "comun/loopback.h"

namespace {

using Reloj = std::chrono::steady_clock;
using relay_prueba::Bytes;

constexpr size_t TAM = 100;

std::string binario_agente() {
  const char* otro = std::getenv("RELAY_TRAMEX_BIN");
  return otro && *otro ? otro : TRAMEX_BIN;
}

// A host simulator process, and its record count.
struct Host {
  std::unique_ptr<prueba::Proceso> p;
  int puerto = 0;
  explicit Host(const char* eco) {
    p.reset(new prueba::Proceso({HOSTSIM_BIN, "--port", "0", "--echo", eco}));
    std::string l = p->espera_linea("LISTENING", 5000);
    puerto = l.empty() ? 0 : std::atoi(l.substr(l.find("LISTENING") + 10).c_str());
  }
  long registros() {
    p->escribe("stats\n");
    std::string l = p->espera_linea("STATS", 2000);
    return prueba::campo(l, "registros");
  }
};

// socat as a plain relay to a port.
// With `fork` every client is relayed (each by a process of its own);
// without, the first one only.
struct Socat {
  std::unique_ptr<prueba::Proceso> p;
  int puerto = 0;
  explicit Socat(int destino, bool fork = false) {
    puerto = relay_prueba::puerto_libre();
    p.reset(new prueba::Proceso({"/usr/bin/socat",
                                 "TCP-LISTEN:" + std::to_string(puerto) + ",reuseaddr,nodelay" + (fork ? ",fork" : ""),
                                 "TCP:127.0.0.1:" + std::to_string(destino) + ",nodelay"}));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }
};

// The agent in front of a host port.
struct Agente {
  std::unique_ptr<relay_prueba::Instancia> i;
  int puerto = 0;
  Agente(int host, const char* rol) {
    puerto = relay_prueba::puerto_libre();
    setenv("RELAY_TRAMEX_BIN", binario_agente().c_str(), 1);
    i.reset(new relay_prueba::Instancia({{"DEBUG", "0"},
                                         {"ROL", rol},
                                         {"TMAX", "100"},
                                         {"PORTTARGET_1", std::to_string(host)},
                                         {"PORTSOURCE_1", std::to_string(puerto)}}));
    i->arranca();
  }
};

struct Serie {
  std::vector<double> v;
  void agrega(double x) { v.push_back(x); }
  double min() const { return *std::min_element(v.begin(), v.end()); }
  double max() const { return *std::max_element(v.begin(), v.end()); }
  double mediana() const {
    std::vector<double> c = v;
    std::sort(c.begin(), c.end());
    return c[c.size() / 2];
  }
};

// Opens a session on `puerto` (first record; through the agent the host's
// reply is awaited too) and returns the socket.
int abre(int puerto, Host& host, bool agente) {
  int fd = bench::conecta(puerto);
  if (fd < 0) return -1;
  const long antes = host.registros();
  Bytes r = relay_prueba::registro("AB12", "INICIO", TAM);
  bench::escribe_todo(fd, r.data(), r.size());
  for (int i = 0; i < 500 && host.registros() < antes + 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // Through the agent the presentation is answered first; let the reply
  // settle the session's mode before measuring.
  if (agente) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  return fd;
}

// One way: N records written back to back; seconds until the host has them.
double una_via(int fd, Host& host, long n) {
  std::vector<char> lote;
  Bytes r = relay_prueba::registro("AB12", "DATOS-UNA-VIA", TAM);
  const size_t por_lote = 65536 / TAM;
  for (size_t k = 0; k < por_lote; ++k) lote.insert(lote.end(), r.begin(), r.end());
  const long base = host.registros();
  const auto t0 = Reloj::now();
  long enviados = 0;
  while (enviados < n) {
    const long k = std::min<long>(static_cast<long>(por_lote), n - enviados);
    if (!bench::escribe_todo(fd, lote.data(), static_cast<size_t>(k) * TAM)) return -1;
    enviados += k;
  }
  for (int i = 0; i < 60000; ++i) {
    if (host.registros() >= base + n) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return std::chrono::duration<double>(Reloj::now() - t0).count();
}

// Round trips: one record at a time through an echoing host; microseconds.
std::vector<double> ida_vuelta(int fd, int m) {
  std::vector<double> us;
  Bytes r = relay_prueba::registro("AB12", "PING", TAM);
  std::vector<char> eco(TAM);
  for (int i = 0; i < m + 500; ++i) {
    const auto t0 = Reloj::now();
    if (!bench::escribe_todo(fd, r.data(), r.size()) || !bench::lee_exacto(fd, eco.data(), TAM)) break;
    const double d = std::chrono::duration<double, std::micro>(Reloj::now() - t0).count();
    if (i >= 500) us.push_back(d);
  }
  std::sort(us.begin(), us.end());
  return us;
}

// The sequence number travels in bytes 8-17 of a record, ten decimal digits.
constexpr size_t POS_SEC = 8;
constexpr size_t DIG_SEC = 10;

void pon_secuencia(char* r, uint64_t s) {
  for (size_t i = DIG_SEC; i-- > 0; s /= 10) r[POS_SEC + i] = static_cast<char>('0' + s % 10);
}

uint64_t lee_secuencia(const char* r) {
  uint64_t s = 0;
  for (size_t i = 0; i < DIG_SEC; ++i) s = s * 10 + static_cast<uint64_t>(r[POS_SEC + i] - '0');
  return s;
}

struct DosVias {
  long enviados = 0;
  long devueltos = 0;
  long recibidos_host = 0;
  double segundos = 0;
  double cpu_s = -1;   // CPU seconds of the relay process during the run
  std::string error;  // empty when every record came back once and in order
};

// Streams records for `segundos` on `fd` while a reader checks the echo;
// `pid_relay` (when > 0) is the process whose CPU time is taken.
DosVias dos_vias(int fd, Host& host, double segundos, pid_t pid_relay) {
  DosVias d;
  const long base_host = host.registros();
  std::atomic<long> devueltos{0};
  std::atomic<bool> cortado{false};
  std::atomic<bool> parar{false};
  std::string error_lector;
  std::thread lector([&] {
    std::vector<char> buf(1 << 20);
    size_t lleno = 0;
    uint64_t esperado = 0;
    while (!parar) {
      pollfd pf{fd, POLLIN, 0};
      if (::poll(&pf, 1, 100) == 0) continue;
      const ssize_t r = ::recv(fd, buf.data() + lleno, buf.size() - lleno, 0);
      if (r <= 0) {
        cortado = true;
        return;
      }
      lleno += static_cast<size_t>(r);
      size_t off = 0;
      for (; off + TAM <= lleno; off += TAM) {
        const uint64_t s = lee_secuencia(buf.data() + off);
        if (s != esperado && error_lector.empty())
          error_lector = "record " + std::to_string(s) + " came back where " + std::to_string(esperado) + " was due";
        esperado = s + 1;
        devueltos.fetch_add(1, std::memory_order_relaxed);
      }
      std::memmove(buf.data(), buf.data() + off, lleno - off);
      lleno -= off;
    }
  });

  Bytes r = relay_prueba::registro("AB12", "DOS-VIAS", TAM);
  const size_t por_lote = 65536 / TAM;
  std::vector<char> lote;
  for (size_t k = 0; k < por_lote; ++k) lote.insert(lote.end(), r.begin(), r.end());
  const long cpu0 = pid_relay > 0 ? relay_prueba::tiempo_cpu_de(pid_relay) : -1;
  const auto t0 = Reloj::now();
  const auto fin = t0 + std::chrono::duration<double>(segundos);
  uint64_t sec = 0;
  while (Reloj::now() < fin && !cortado) {
    for (size_t k = 0; k < por_lote; ++k) pon_secuencia(lote.data() + k * TAM, sec++);
    if (!bench::escribe_todo(fd, lote.data(), lote.size())) break;
  }
  d.enviados = static_cast<long>(sec);
  // Everything sent must come back; a session that ends shows as a cut.
  for (int i = 0; i < 30000 && devueltos.load() < d.enviados && !cortado; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  d.segundos = std::chrono::duration<double>(Reloj::now() - t0).count();
  if (cpu0 >= 0) d.cpu_s = static_cast<double>(relay_prueba::tiempo_cpu_de(pid_relay) - cpu0) / sysconf(_SC_CLK_TCK);
  d.devueltos = devueltos.load();
  d.recibidos_host = host.registros() - base_host;
  parar = true;
  lector.join();
  if (cortado && d.devueltos < d.enviados) d.error = "the session ended (connection closed by the relay)";
  else if (!error_lector.empty()) d.error = error_lector;
  else if (d.devueltos != d.enviados)
    d.error = std::to_string(d.enviados - d.devueltos) + " records never came back";
  else if (d.recibidos_host != d.enviados)
    d.error = "the host counted " + std::to_string(d.recibidos_host) + " of " + std::to_string(d.enviados);
  return d;
}

double percentil(const std::vector<double>& v, double p) {
  if (v.empty()) return -1;
  size_t i = static_cast<size_t>(p * static_cast<double>(v.size() - 1));
  return v[i];
}

// One path of a figure: the port the client connects to, whether the agent
// is behind it, and the relay process (for CPU time and context switches).
struct Via {
  const char* nombre;
  int puerto;
  bool agente;
  pid_t pid = -1;
};

int dos_vias_todas(double segundos, int runs);
int una_via_todas(long n, int runs);
int ida_vuelta_todas(int m, int runs);
int conexiones_todas(int veces);

// Context switches of all threads of a process so far (`voluntarios`: only
// those where a thread went to sleep); -1 when they cannot be read.
long cambios_contexto(pid_t pid, bool voluntarios) {
  const std::string dir = "/proc/" + std::to_string(pid) + "/task";
  DIR* d = ::opendir(dir.c_str());
  if (!d) return -1;
  long total = 0;
  while (dirent* e = ::readdir(d)) {
    if (e->d_name[0] == '.') continue;
    std::ifstream f(dir + "/" + e->d_name + "/status");
    std::string linea;
    while (std::getline(f, linea))
      if (linea.find("ctxt_switches:") != std::string::npos &&
          (!voluntarios || linea.compare(0, 9, "voluntary") == 0))
        total += std::atol(linea.substr(linea.find(':') + 1).c_str());
  }
  ::closedir(d);
  return total;
}

}  // namespace

int main(int argc, char** argv) {
  long n = 500000;
  int m = 20000;
  int runs = 3;
  double segundos = 30;
  int conexiones = 20;
  std::string solo;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string a = argv[i];
    if (a == "--seconds") segundos = std::atof(argv[i + 1]);
    if (a == "--only") solo = argv[i + 1];
    if (a == "--count") n = std::atol(argv[i + 1]);
    if (a == "--pings") m = std::atoi(argv[i + 1]);
    if (a == "--runs") runs = std::atoi(argv[i + 1]);
    if (a == "--connects") conexiones = std::atoi(argv[i + 1]);
  }
  std::printf("relay_bench: %ld records of %zu bytes one way, %d round trips, %d runs per figure\n", n, TAM, m, runs);
  std::printf("machine: %ld cores\n", sysconf(_SC_NPROCESSORS_ONLN));

  int estado = 0;
  if (!solo.empty() && solo != "one-way" && solo != "round-trip" && solo != "two-way" && solo != "connects") {
    std::fprintf(stderr, "--only: one-way, round-trip, two-way or connects\n");
    return 2;
  }
  if (conexiones < 1) {
    std::fprintf(stderr, "--connects: at least 1\n");
    return 2;
  }
  if (solo.empty() || solo == "one-way") estado |= una_via_todas(n, runs);
  if (solo.empty() || solo == "round-trip") estado |= ida_vuelta_todas(m, runs);
  if (solo.empty() || solo == "two-way") estado |= dos_vias_todas(segundos, runs);
  if (solo.empty() || solo == "connects") estado |= conexiones_todas(conexiones);
  return estado;
}

namespace {

int dos_vias_todas(double segundos, int runs) {
  int estado = 0;
  Host eco("record");
  Socat socat_eco(eco.puerto);
  Agente paso_eco(eco.puerto, "NGMC");
  Agente mcas_eco(eco.puerto, "MCAS");
  const Via vias[] = {{"directo", eco.puerto, false, -1},
                      {"socat", socat_eco.puerto, false, socat_eco.p->pid()},
                      {"agente (paso)", paso_eco.puerto, true, paso_eco.i->pid()},
                      {"agente (MCAS)", mcas_eco.puerto, true, mcas_eco.i->pid()}};
  std::printf("\ntwo way, host echoes every record, %.0f s per run (records/s sent; CPU s of the relay per million "
              "records sent; min / median / max of %d runs)\n",
              segundos, runs);
  std::fflush(stdout);
  for (const Via& v : vias) {
    Serie rps, cpu;
    std::string fallo;
    // One session for all runs (socat relays one connection); a run starts
    // only once everything of the previous one came back.
    int fd = abre(v.puerto, eco, v.agente);
    std::vector<char> primero(TAM);
    if (fd < 0) fallo = "no connection";
    else if (!bench::lee_exacto(fd, primero.data(), TAM)) fallo = "no echo of the first record";
    for (int r = 0; r < runs && fallo.empty(); ++r) {
      DosVias d = dos_vias(fd, eco, segundos, v.pid);
      if (!d.error.empty()) {
        fallo = "run " + std::to_string(r + 1) + ": " + d.error + " (" + std::to_string(d.enviados) + " sent, " +
                std::to_string(d.devueltos) + " back)";
        break;
      }
      rps.agrega(static_cast<double>(d.enviados) / d.segundos);
      if (d.cpu_s >= 0) cpu.agrega(d.cpu_s * 1e6 / static_cast<double>(d.enviados));
      std::this_thread::sleep_for(std::chrono::milliseconds(500));
    }
    if (fd >= 0) ::close(fd);
    if (!fallo.empty()) {
      std::printf("  %-15s  FAILED: %s\n", v.nombre, fallo.c_str());
      estado = 1;
      continue;
    }
    std::printf("  %-15s  %9.0f / %9.0f / %9.0f rec/s each way   %6.1f MB/s", v.nombre, rps.min(), rps.mediana(),
                rps.max(), rps.mediana() * TAM / 1e6);
    if (!cpu.v.empty()) std::printf("   CPU %5.2f / %5.2f / %5.2f s per M records", cpu.min(), cpu.mediana(), cpu.max());
    std::printf("\n");
    std::fflush(stdout);
  }
  return estado;
}

int una_via_todas(long n, int runs) {
  // ---- one way -------------------------------------------------------------
  Host mudo("none");
  Socat socat_mudo(mudo.puerto);
  Agente paso_mudo(mudo.puerto, "NGMC");
  Agente mcas_mudo(mudo.puerto, "MCAS");
  const Via vias[] = {{"directo", mudo.puerto, false},
                      {"socat", socat_mudo.puerto, false},
                      {"agente (paso)", paso_mudo.puerto, true},
                      {"agente (MCAS)", mcas_mudo.puerto, true}};
  std::printf("\none way (records/s and MB/s of records; min / median / max of %d runs)\n", runs);
  for (const Via& v : vias) {
    int fd = abre(v.puerto, mudo, v.agente);
    if (fd < 0) {
      std::printf("  %-15s  no connection\n", v.nombre);
      continue;
    }
    Serie rps;
    for (int r = 0; r < runs; ++r) {
      double s = una_via(fd, mudo, n);
      if (s > 0) rps.agrega(static_cast<double>(n) / s);
    }
    ::close(fd);
    if (rps.v.empty()) {
      std::printf("  %-15s  failed\n", v.nombre);
      continue;
    }
    std::printf("  %-15s  %9.0f / %9.0f / %9.0f rec/s   %6.1f / %6.1f / %6.1f MB/s\n", v.nombre, rps.min(),
                rps.mediana(), rps.max(), rps.min() * TAM / 1e6, rps.mediana() * TAM / 1e6, rps.max() * TAM / 1e6);
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
  }

  return 0;
}

int ida_vuelta_todas(int m, int runs) {
  Host eco("record");
  Socat socat_eco(eco.puerto);
  Agente paso_eco(eco.puerto, "NGMC");
  const Via vias_eco[] = {{"directo", eco.puerto, false, -1},
                          {"socat", socat_eco.puerto, false, socat_eco.p->pid()},
                          {"agente (paso)", paso_eco.puerto, true, paso_eco.i->pid()}};
  std::printf("\nround trip (us; p50 / p99 / max per run, median of %d runs; added = minus directo)\n", runs);
  double p50_directo = 0, p99_directo = 0;
  for (const Via& v : vias_eco) {
    int fd = bench::conecta(v.puerto);
    if (fd < 0) {
      std::printf("  %-15s  no connection\n", v.nombre);
      continue;
    }
    Bytes r = relay_prueba::registro("AB12", "INICIO", TAM);
    std::vector<char> eco_buf(TAM);
    bench::escribe_todo(fd, r.data(), r.size());
    bench::lee_exacto(fd, eco_buf.data(), TAM);
    if (v.agente) std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    Serie p50, p99, mx, cambios, voluntarios;
    for (int k = 0; k < runs; ++k) {
      const long c0 = v.pid > 0 ? cambios_contexto(v.pid, false) : -1;
      const long v0 = v.pid > 0 ? cambios_contexto(v.pid, true) : -1;
      std::vector<double> us = ida_vuelta(fd, m);
      if (us.empty()) break;
      const long c1 = v.pid > 0 ? cambios_contexto(v.pid, false) : -1;
      const long v1 = v.pid > 0 ? cambios_contexto(v.pid, true) : -1;
      p50.agrega(percentil(us, 0.50));
      p99.agrega(percentil(us, 0.99));
      mx.agrega(us.back());
      // The warm-up round trips count too.
      if (c0 >= 0 && c1 >= c0 && v0 >= 0 && v1 >= v0) {
        cambios.agrega(static_cast<double>(c1 - c0) / static_cast<double>(us.size() + 500));
        voluntarios.agrega(static_cast<double>(v1 - v0) / static_cast<double>(us.size() + 500));
      }
    }
    ::close(fd);
    if (p50.v.empty()) {
      std::printf("  %-15s  failed\n", v.nombre);
      continue;
    }
    if (std::string(v.nombre) == "directo") {
      p50_directo = p50.mediana();
      p99_directo = p99.mediana();
    }
    std::printf("  %-15s  p50 %7.1f [%7.1f..%7.1f]  p99 %7.1f [%7.1f..%7.1f]  max %8.1f   added p50 %6.1f p99 %6.1f",
                v.nombre, p50.mediana(), p50.min(), p50.max(), p99.mediana(), p99.min(), p99.max(), mx.mediana(),
                p50.mediana() - p50_directo, p99.mediana() - p99_directo);
    if (!cambios.v.empty())
      std::printf("   switches %.2f (%.2f voluntary) per round trip", cambios.mediana(), voluntarios.mediana());
    std::printf("\n");
    std::fflush(stdout);
  }
  return 0;
}

// ---- connects -----------------------------------------------------------------

// Connects to 127.0.0.1:puerto; a refused connect is counted in `rechazos`
// and tried again 2 ms later, for up to `ms`. `inicio` is when the connect
// that was taken started. -1 on any other failure or when none was taken.
int conecta_contando(int puerto, int& rechazos, Reloj::time_point& inicio, int ms = 30000) {
  const auto limite = Reloj::now() + std::chrono::milliseconds(ms);
  while (Reloj::now() < limite) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0) return -1;
    inicio = Reloj::now();
    if (conecta_loopback(fd, puerto)) {
      int uno = 1;
      setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &uno, sizeof uno);
      return fd;
    }
    const int error = errno;
    ::close(fd);
    if (error != ECONNREFUSED) return -1;
    ++rechazos;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return -1;
}

// Reads from `fd` until `esperado` has arrived whole (true), the peer
// closed or `ms` passed (false).
bool espera_eco(int fd, const Bytes& esperado, int ms) {
  std::string visto;
  const auto limite = Reloj::now() + std::chrono::milliseconds(ms);
  char b[4096];
  while (visto.find(esperado) == std::string::npos) {
    const auto resta = std::chrono::duration_cast<std::chrono::milliseconds>(limite - Reloj::now()).count();
    if (resta <= 0) return false;
    pollfd pf{fd, POLLIN, 0};
    if (::poll(&pf, 1, static_cast<int>(resta)) <= 0) continue;
    const ssize_t r = ::recv(fd, b, sizeof b, 0);
    if (r <= 0) return false;
    visto.append(b, static_cast<size_t>(r));
  }
  return true;
}

struct Conexiones {
  std::vector<double> primero_ms;    // connect taken .. echo
  std::vector<double> siguiente_ms;  // previous client's close .. echo
  int rechazos = 0;                  // refused connects of the counted clients
  int max_rechazos = 0;              // most refused connects before one client
  std::string error;
};

// `veces` + 1 clients through `puerto`, one after the other (the first not
// counted).
Conexiones mide_conexiones(int puerto, int veces) {
  Conexiones c;
  Reloj::time_point fin_anterior;
  for (int i = 0; i <= veces; ++i) {
    int rechazos = 0;
    Reloj::time_point inicio;
    const int fd = conecta_contando(puerto, rechazos, inicio);
    if (fd < 0) {
      c.error = "client " + std::to_string(i) + ": no connection (" + std::to_string(rechazos) + " refused)";
      return c;
    }
    const Bytes r = relay_prueba::registro("AB12", "CONEXION-" + std::to_string(i), TAM);
    const bool ok = bench::escribe_todo(fd, r.data(), r.size()) && espera_eco(fd, r, 15000);
    const auto eco = Reloj::now();
    ::close(fd);
    const auto cierre = Reloj::now();
    if (!ok) {
      c.error = "client " + std::to_string(i) + ": no echo of its record";
      return c;
    }
    if (i > 0) {
      c.primero_ms.push_back(std::chrono::duration<double, std::milli>(eco - inicio).count());
      c.siguiente_ms.push_back(std::chrono::duration<double, std::milli>(eco - fin_anterior).count());
      c.rechazos += rechazos;
      c.max_rechazos = std::max(c.max_rechazos, rechazos);
    }
    fin_anterior = cierre;
  }
  return c;
}

int conexiones_todas(int veces) {
  Host eco("record");
  Socat socat_eco(eco.puerto, true);
  Agente paso_eco(eco.puerto, "NGMC");
  Agente mcas_eco(eco.puerto, "MCAS");
  const Via vias[] = {{"socat", socat_eco.puerto, false},
                      {"agente (paso)", paso_eco.puerto, true},
                      {"agente (MCAS)", mcas_eco.puerto, true}};
  std::printf("\nconnects, one record each (ms; p50 / max over %d clients; refused connects in all / most before one "
              "client; the agent with TMAX 100)\n",
              veces);
  std::fflush(stdout);
  int estado = 0;
  double socat_primero = -1, socat_siguiente = -1;
  for (const Via& v : vias) {
    Conexiones c = mide_conexiones(v.puerto, veces);
    if (!c.error.empty()) {
      std::printf("  %-15s  FAILED: %s\n", v.nombre, c.error.c_str());
      estado = 1;
      continue;
    }
    Serie primero, siguiente;
    for (double x : c.primero_ms) primero.agrega(x);
    for (double x : c.siguiente_ms) siguiente.agrega(x);
    std::printf("  %-15s  first echo %8.2f / %8.2f   next client %8.2f / %8.2f   refused %d / %d", v.nombre,
                primero.mediana(), primero.max(), siguiente.mediana(), siguiente.max(), c.rechazos, c.max_rechazos);
    if (!v.agente) {
      socat_primero = primero.mediana();
      socat_siguiente = siguiente.mediana();
    } else if (socat_primero >= 0) {
      std::printf("   minus socat p50: %+.2f / %+.2f", primero.mediana() - socat_primero,
                  siguiente.mediana() - socat_siguiente);
    }
    std::printf("\n");
    std::fflush(stdout);
  }
  return estado;
}

}  // namespace
