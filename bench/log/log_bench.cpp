// Cost of the log writer: a line filtered out by its level, and written
// level-10 lines per second on the caller's thread (LOGBUF 2) and through the
// log thread (LOGBUF 5), from one and two threads. The files go to a
// temporary folder that is removed at the end.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

#include "libqor/log/qor_log.h"

namespace {

std::string g_raiz;
QOR::qorLog* g_log = nullptr;

QOR::qorLog* abre(int logbuf) {
  // Each run starts from an empty file.
  std::filesystem::remove_all(g_raiz + "/log");
  // The writer's own start and end lines would mix with the report.
  FILE* err = freopen("/dev/null", "w", stderr);
  (void)err;
  QOR::qorLog* l = QOR::crea_log("BENCH", "log", "ZEVBENCH_ROOT", 10, logbuf);
  if (l) l->nivel = 10;
  return l;
}

void BM_LineaFiltrada(benchmark::State& state) {
  if (state.thread_index() == 0) g_log = abre(2);
  int i = 0;
  for (auto _ : state) {
    g_log->log(25, "linea filtrada %d %s", i++, "texto");
    benchmark::ClobberMemory();
  }
  if (state.thread_index() == 0) {
    delete g_log;
    g_log = nullptr;
  }
}
BENCHMARK(BM_LineaFiltrada);

void BM_LineaEscrita(benchmark::State& state) {
  if (state.thread_index() == 0) g_log = abre(static_cast<int>(state.range(0)));
  int i = 0;
  for (auto _ : state) g_log->log(10, "WriterHost5701::enviar()=>registro %d de %d bytes", i++, 120);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    delete g_log;  // drains the queue in LOGBUF 5 (outside the timed loop)
    g_log = nullptr;
  }
}
BENCHMARK(BM_LineaEscrita)->ArgName("logbuf")->Arg(2)->Arg(5)->Threads(1)->Threads(2)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  char plantilla[] = "/tmp/zevbench.XXXXXX";
  if (!mkdtemp(plantilla)) return 1;
  g_raiz = plantilla;
  setenv("ZEVBENCH_ROOT", plantilla, 1);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::filesystem::remove_all(g_raiz);
  return 0;
}
