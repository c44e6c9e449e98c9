// Horario: window arithmetic and the interruptible sleep outside the window.
#include "agent/config/horario.h"

#include <cstdlib>
#include <ctime>
#include <thread>
#include <chrono>

#include "agent/config/configuracion.h"
#include "libqor/util/utilidades.h"

namespace {

std::tm hora_local() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  return tm;
}

// Sleeps up to `segundos`, in short slices, unless `parar` is set; calls
// `tramo` (when given) before each slice.
bool espera(int segundos, const std::atomic<bool>& parar, void (*tramo)()) {
  using namespace std::chrono;
  // The monotonic clock keeps the length of the wait unaffected by changes to the system time.
  const auto fin = steady_clock::now() + seconds(segundos);
  while (!parar.load()) {
    auto ahora = steady_clock::now();
    if (ahora >= fin) return true;
    if (tramo) tramo();
    // Taking the smaller value ends the last slice at fin, and no slice holds back the next look
    // at parar by more than about 200 ms.
    std::this_thread::sleep_for(std::min<steady_clock::duration>(fin - ahora, milliseconds(200)));
  }
  return false;
}

}  // namespace

Horario Horario::de_config(Configuracion& cfg, const char* seccion) {
  return Horario(segundos(cfg.get(seccion, "STARTTIME"), DESDE_DEFECTO), segundos(cfg.get(seccion, "ENDTIME"), HASTA_DEFECTO));
}

int Horario::segundos(const std::string& texto, int defecto) {
  std::string partes[3];
  int n = 0;
  size_t desde = 0;
  while (true) {
    size_t p = texto.find(':', desde);
    // Tested before the store, so a fourth part, as in "08:00:00:", gives the default instead of
    // writing past partes[2].
    if (n == 3) return defecto;
    partes[n++] = texto.substr(desde, p == std::string::npos ? std::string::npos : p - desde);
    if (p == std::string::npos) break;
    desde = p + 1;
  }
  if (n != 3) return defecto;
  return std::atoi(partes[0].c_str()) * 3600 + std::atoi(partes[1].c_str()) * 60 + std::atoi(partes[2].c_str());
}

int Horario::a_dormir(int ahora, int inicio, int fin) {
  // After closing, the wait runs into the next day: with a start of 28800, an ahora of 75600
  // (21:00) gives 28800 - 75600 + 86400 = 39600, eleven hours.
  if (ahora > fin || ahora < inicio) return ahora < inicio ? inicio - ahora : inicio - ahora + 86400;
  return 0;
}

int Horario::ahora() {
  std::tm tm = hora_local();
  return tm.tm_hour * 3600 + tm.tm_min * 60 + tm.tm_sec;
}

int Horario::ahora_por_segundo() {
  static thread_local std::time_t ultimo = 0;
  static thread_local int valor = 0;
  const std::time_t t = std::time(nullptr);
  if (t != ultimo) {
    valor = segundos_del_dia();
    ultimo = t;
  }
  return valor;
}

bool Horario::duerme(int segundos, int inicio, const std::atomic<bool>& parar, void (*tramo)()) {
  // Taken before the first step; a sleep begun after midnight and due to end the same day is timed
  // by the countdown alone.
  const int dia_inicio = hora_local().tm_mday;
  const int hora_inicio = inicio / 3600;
  const int minuto_inicio = (inicio % 3600) / 60;
  int restante = segundos;
  while (true) {
    if (!espera(60, parar, tramo)) return false;
    if (restante == 60) break;
    std::tm tm = hora_local();
    if (tm.tm_mday != dia_inicio && tm.tm_hour >= hora_inicio && tm.tm_min >= minuto_inicio) break;
    // Only whole steps are slept: 150 goes to 90, 30 and -30, so the sleep lasts three steps,
    // about 180 seconds, unless the clock test ends it sooner.
    restante -= 60;
    if (restante <= 0) break;
  }
  return true;
}
