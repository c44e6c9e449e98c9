#include "sesion/entorno_sesion.h"

#include <ace/Thread.h>
#include <ace/Thread_Manager.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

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
  char plantilla[] = "/tmp/tramex-sesion-XXXXXX";
  const char* d = mkdtemp(plantilla);
  setenv("TRAMEX_PRUEBA_RAIZ", d ? d : "/tmp", 1);
  if (d && chdir(d) != 0) std::abort();
  ACE_Thread_Manager::instance();
  st_wrk* w = st_wrk::instancia();
  if (!w->log) {
    w->log = QOR::crea_log("sesion", "log", "TRAMEX_PRUEBA_RAIZ", 3, 1);
    if (w->log) w->log->nivel = 1;
  }
}

HiloReactor::HiloReactor() {
  hilo_ = std::thread([this] {
    reactor_.owner(ACE_Thread::self());
    while (!fin_.load()) {
      ACE_Time_Value t(0, 20000);
      reactor_.handle_events(t);
    }
  });
}

HiloReactor::~HiloReactor() {
  fin_ = true;
  reactor_.notify();
  hilo_.join();
}

AjustesConexion ajustes_de_prueba(int puerto_host) {
  AjustesConexion a;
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

MarcaLog::MarcaLog() : desde_(static_cast<long>(texto_log().size())) {}

int MarcaLog::cuenta(const std::string& texto) const {
  const std::string l = texto_log();
  int n = 0;
  for (size_t p = l.find(texto, static_cast<size_t>(desde_)); p != std::string::npos; p = l.find(texto, p + texto.size()))
    ++n;
  return n;
}

}  // namespace sesion_prueba
