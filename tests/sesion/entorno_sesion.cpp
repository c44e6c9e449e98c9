/*
 * Sets up the process the session tests run in and measures what a session leaves behind. One-time
 * preparation makes a temporary folder, publishes it in an environment variable and opens a log
 * there; the connection settings trigger that preparation themselves and read the folder back from
 * the variable. Thread leaks are looked for by counting stacks in the kernel's memory map, and log
 * checks reread the whole file and search past a remembered offset.
 */
#include "sesion/entorno_sesion.h"

#include <ace/Thread.h>
#include <ace/Thread_Manager.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "agent/config/st_wrk.h"
#include "comun/fixture_relay.h"
#include "libqor/log/qor_log.h"

// Under the thread sanitizer the session core runs in the test process: it
// gets the suppression the agent process runs with (tests/relay/tsan.supp).
extern "C" const char* __tsan_default_suppressions() { return "race:tzset_internal\n"; }

namespace sesion_prueba {

void prepara_proceso() {
  static bool hecho = false;
  if (hecho) return;
  hecho = true;
  // mkdtemp writes the final name over the X's, so this must be a writable array.
  char plantilla[] = "/tmp/tramex-sesion-XXXXXX";
  const char* d = mkdtemp(plantilla);
  setenv("TRAMEX_PRUEBA_RAIZ", d ? d : "/tmp", 1);
  ACE_Thread_Manager::instance();
  st_wrk* w = st_wrk::instancia();
  if (!w->log) {
    w->log = QOR::crea_log("sesion", "log", "TRAMEX_PRUEBA_RAIZ", 3, 1);
    if (w->log) w->log->nivel = 1;
  }
}

HiloReactor::HiloReactor() {
  hilo_ = std::thread([this] {
    // ACE's select reactor dispatches only from its owner thread, so ownership moves here from the
    // constructing thread before the first handle_events.
    reactor_.owner(ACE_Thread::self());
    while (!fin_.load()) {
      // Rebuilt on each pass because handle_events deducts the time it spent waiting; the 20 ms
      // also bound how late fin_ is noticed.
      ACE_Time_Value t(0, 20000);
      reactor_.handle_events(t);
    }
  });
}

HiloReactor::~HiloReactor() {
  // The flag goes up before the wake-up, so the woken loop sees it; the join keeps reactor_ alive
  // until the thread has left it.
  fin_ = true;
  reactor_.notify();
  hilo_.join();
}

AjustesConexion ajustes_de_prueba(int puerto_host) {
  prepara_proceso();
  AjustesConexion a;
  a.raiz = std::getenv("TRAMEX_PRUEBA_RAIZ");
  a.conexion = 1;
  a.timeout = 1;
  a.time_queue = 1;
  a.ip_local = "127.0.0.1";
  a.puerto_local = std::to_string(relay_prueba::puerto_libre());
  for (std::string& ip : a.ip_host) ip = "127.0.0.1";
  a.puerto_host = std::to_string(puerto_host);
  a.horario = Horario(0, 86399);
  a.esperas.cierre_handler_ms = 20;
  a.esperas.paso_id_ms = 20;
  a.esperas.host_caido_ms = 50;
  a.esperas.tras_presentacion_ms = 50;
  a.esperas.cierre_lector_ms = 50;
  return a;
}

namespace {

std::string texto_log() {
  st_wrk* w = st_wrk::instancia();
  if (!w->log) return std::string();
  w->log->vacia();
  std::ifstream f(w->log->ruta(), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

int pilas_de_hilos() {
  std::ifstream maps("/proc/self/maps");
  std::string linea;
  unsigned long fin_guarda = 0;  // end of the last one-page guard seen
  int n = 0;
  while (std::getline(maps, linea)) {
    std::istringstream campos(linea);
    std::string rango, permisos, desplazamiento, dispositivo, inodo, nombre;
    campos >> rango >> permisos >> desplazamiento >> dispositivo >> inodo;
    std::getline(campos >> std::ws, nombre);
    unsigned long desde = 0, hasta = 0;
    if (std::sscanf(rango.c_str(), "%lx-%lx", &desde, &hasta) != 2) continue;
    const bool anonima = inodo == "0" && nombre.empty();
    // A stack counts only when its region starts where the guard on the preceding line ended: ---p
    // 7f0000000000-7f0000001000, then rw-p from 7f0000001000, adds one. Other lines reset
    // fin_guarda to 0.
    if (anonima && permisos == "rw-p" && desde == fin_guarda) ++n;
    fin_guarda = anonima && permisos == "---p" && hasta - desde == static_cast<unsigned long>(sysconf(_SC_PAGESIZE))
                     ? hasta
                     : 0;
  }
  return n;
}

int pilas_estables() {
  using reloj = std::chrono::steady_clock;
  const auto fin = reloj::now() + std::chrono::seconds(3);
  int n = pilas_de_hilos();
  auto desde = reloj::now();
  while (reloj::now() < fin && reloj::now() - desde < std::chrono::milliseconds(200)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const int m = pilas_de_hilos();
    if (m != n) {
      n = m;
      // A changed count restarts the 200 ms of quiet, while the three-second limit keeps running.
      desde = reloj::now();
    }
  }
  return n;
}

bool pilas_vuelven_a(int inicio, int ms, int* ultima) {
  const char* t = std::getenv("GLIBC_TUNABLES");
  // 40 MiB of cached 8-MiB stacks at most, by default.
  const int cache = t && std::strstr(t, "glibc.pthread.stack_cache_size=0") ? 0 : 5;
  const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  for (;;) {
    *ultima = pilas_de_hilos();
    // With inicio 12, up to 17 stacks pass, or 12 when the cache is disabled. Counting comes
    // before the deadline check, so *ultima is set even when ms is 0.
    if (*ultima <= inicio + cache) return true;
    if (std::chrono::steady_clock::now() >= fin) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

MarcaLog::MarcaLog() : desde_(static_cast<long>(texto_log().size())) {}

int MarcaLog::cuenta(const std::string& texto) const {
  const std::string l = texto_log();
  int n = 0;
  for (size_t p = l.find(texto, static_cast<size_t>(desde_)); p != std::string::npos; p = l.find(texto, p + texto.size()))
    ++n;
  return n;
}

}  // namespace sesion_prueba
