// Throughput of the framing pieces on the hot path: measuring units in a
// buffer, the stream splitter, and REGZEV_Read over a loopback socket.
#include <benchmark/benchmark.h>

#include <ace/INET_Addr.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>

#include <atomic>
#include <csignal>
#include <cstring>
#include <thread>
#include <vector>

#include "agent/proto/divisor_unidades.h"
#include "agent/proto/regzev_read.h"
#include "agent/proto/unidad.h"

namespace {

// `cuantos` records of `tamano` bytes with a heartbeat every 50 records.
std::vector<unsigned char> flujo(size_t cuantos, size_t tamano) {
  std::vector<unsigned char> v;
  v.reserve(cuantos * (tamano + 1));
  // The number handed to escribe_digitos is one less than the record's size: 99 for a 100-byte
  // record.
  std::vector<unsigned char> r(tamano, 0xC1);
  escribe_digitos(r.data(), static_cast<int>(tamano) - 1);
  for (size_t i = 0; i < cuantos; ++i) {
    v.insert(v.end(), r.begin(), r.end());
    // The heartbeat follows records 50, 100 and so on, so 10000 records carry 200 of them.
    if (i % 50 == 49) v.insert(v.end(), LATIDO, LATIDO + LONGITUD_LATIDO);
  }
  return v;
}

void BM_MideUnidades(benchmark::State& st) {
  const auto v = flujo(10000, static_cast<size_t>(st.range(0)));
  for (auto _ : st) {
    size_t pos = 0, n = 0;
    Unidad u;
    int r;
    // A positive result is the length to step over; zero or a negative value ends the pass.
    while ((r = siguiente_unidad(v.data() + pos, v.size() - pos, u)) > 0) {
      pos += static_cast<size_t>(r);
      ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * v.size()));
  // 10200 is 10000 records plus 10000 / 50 = 200 heartbeats; it must change along with the
  // arguments of flujo.
  st.SetItemsProcessed(static_cast<int64_t>(st.iterations() * 10200));
}
BENCHMARK(BM_MideUnidades)->Arg(100)->Arg(1000);

void BM_Divisor64K(benchmark::State& st) {
  const auto v = flujo(10000, 100);
  DivisorUnidades d;
  for (auto _ : st) {
    size_t dado = 0, n = 0;
    while (dado < v.size()) {
      size_t k = std::min<size_t>(65536, v.size() - dado);
      // The copy goes straight into the splitter's own buffer, so a piece shrinks to the free
      // space left there.
      k = std::min(k, d.libre());
      std::memcpy(d.espacio(), v.data() + dado, k);
      d.agrega(k);
      dado += k;
      // Complete units are drained before the next copy; one cut at the end of a piece waits in
      // the splitter for its remaining bytes.
      const unsigned char* p;
      Unidad u;
      while (d.siguiente(p, u) == 1) ++n;
    }
    benchmark::DoNotOptimize(n);
  }
  st.SetBytesProcessed(static_cast<int64_t>(st.iterations() * v.size()));
}
BENCHMARK(BM_Divisor64K);

// REGZEV_Read taking 64 KiB pieces that a writer thread keeps sending.
void BM_RegzevReadLoopback(benchmark::State& st) {
  std::signal(SIGPIPE, SIG_IGN);  // the writer may still be sending when the reader closes
  ACE_INET_Addr local(static_cast<u_short>(0), "127.0.0.1");
  ACE_SOCK_Acceptor acc;
  acc.open(local, 1);
  ACE_INET_Addr real;
  acc.get_local_addr(real);
  ACE_SOCK_Stream lector, escritor;
  ACE_SOCK_Connector con;
  ACE_INET_Addr destino(real.get_port_number(), "127.0.0.1");
  // Connecting before accepting works on one thread because the listen backlog lets the kernel
  // complete the handshake.
  con.connect(escritor, destino);
  acc.accept(lector);
  const auto v = flujo(2000, 100);
  std::atomic<bool> fin{false};
  std::thread t([&] {
    while (!fin) escritor.send_n(v.data(), v.size());
  });
  // REGZEV_Read is given no buffer size, so the buffer has to hold its largest read.
  std::vector<char> buf(REGZEV_MAX_LECTURA);
  int64_t bytes = 0;
  for (auto _ : st) {
    int res = 0, leidos = 0;
    REGZEV_Read(buf.data(), lector.get_handle(), res, nullptr, "bench", true, &leidos);
    bytes += leidos;
  }
  // The flag goes up before the close: a send_n blocked on full socket buffers then fails, and the
  // writer sees the flag and leaves. Joining before the close could hang.
  fin = true;
  lector.close_reader();
  lector.close();
  t.join();
  escritor.close();
  st.SetBytesProcessed(bytes);
}
BENCHMARK(BM_RegzevReadLoopback);

}  // namespace

BENCHMARK_MAIN();
