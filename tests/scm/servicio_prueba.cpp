// A small service program for the service-control tests. It runs through the
// dispatcher: registers a control handler, reports running and waits for a
// stop; it then reports stop pending and stopped and exits with 0.
//   --marca FILE   appends "inicio <pid>" at each start and "control <n>" per control
//   --falla MS     ends with exit code -1 MS milliseconds after reporting running
// Started without the service host it prints "dispatcher <n>: <text>" to
// standard error and exits with 3.
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>

#include "platform/service/programa_servicio.h"

namespace {

std::string g_marca;
int g_falla_ms = -1;
std::mutex g_mutex;
std::condition_variable g_cv;
bool g_parar = false;

void marca(const std::string& linea) {
  if (g_marca.empty()) return;
  std::lock_guard<std::mutex> l(g_mutex);
  FILE* f = std::fopen(g_marca.c_str(), "a");
  if (!f) return;
  std::fprintf(f, "%s\n", linea.c_str());
  std::fclose(f);
}

}  // namespace

int main(int argc, char* argv[]) {
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--marca") == 0) g_marca = argv[i + 1];
    if (std::strcmp(argv[i], "--falla") == 0) g_falla_ms = std::atoi(argv[i + 1]);
  }
  ZEV::ProgramaServicio& programa = ZEV::programa_servicio();
  int r = programa.ejecutar_dispatcher("prueba", [&](int, char** args) {
    programa.registrar_handler(args[0], [&](int control) {
      marca("control " + std::to_string(control));
      if (control == ZEV::CONTROL_STOP || control == ZEV::CONTROL_SHUTDOWN) {
        programa.informar_estado(ZEV::SERVICIO_DETENIENDO);
        std::lock_guard<std::mutex> l(g_mutex);
        g_parar = true;
        g_cv.notify_all();
      } else if (control == ZEV::CONTROL_INTERROGATE) {
        programa.informar_estado(ZEV::SERVICIO_EJECUTANDO);
      }
    });
    marca("inicio " + std::to_string(::getpid()));
    programa.informar_estado(ZEV::SERVICIO_EJECUTANDO);
    std::unique_lock<std::mutex> l(g_mutex);
    if (g_falla_ms >= 0) {
      if (!g_cv.wait_for(l, std::chrono::milliseconds(g_falla_ms), [] { return g_parar; }))
        std::_Exit(-1);
    } else {
      g_cv.wait(l, [] { return g_parar; });
    }
    l.unlock();
    programa.informar_estado(ZEV::SERVICIO_DETENIDO, 0);
  });
  if (r != 0) {
    std::fprintf(stderr, "dispatcher %d: %s\n", ZEV::ultimo_error_servicio(), ZEV::texto_error_servicio().c_str());
    return 3;
  }
  return 0;
}
