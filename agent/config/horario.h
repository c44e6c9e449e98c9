// Horario - the agent's daily service window (STARTTIME / ENDTIME of the
// agent's section, "hh:mm:ss"), the only place the window's text is read.
// The main task sleeps until the window opens; the host writers check it on
// every pass of their loops.
#pragma once

#include <atomic>
#include <string>

class Configuracion;

class Horario {
 public:
  // The window when the keys are missing or malformed: 08:00:00 to 20:00:00.
  static constexpr int DESDE_DEFECTO = 28800;
  static constexpr int HASTA_DEFECTO = 72000;

  Horario() = default;
  Horario(int desde, int hasta) : desde_(desde), hasta_(hasta) {}
  // The window configured in `seccion`.
  static Horario de_config(Configuracion& cfg, const char* seccion);

  // Start and end, in seconds since midnight.
  int desde() const { return desde_; }
  int hasta() const { return hasta_; }
  // True when `ahora` (seconds since midnight) lies in the window; both
  // edges belong to it.
  bool dentro(int ahora) const { return ahora >= desde_ && ahora <= hasta_; }
  // Seconds to sleep from `ahora` until the window opens (0 inside it).
  int hasta_apertura(int ahora) const { return a_dormir(ahora, desde_, hasta_); }

  // "hh:mm:ss" as seconds since midnight (each part read with atoi); `defecto`
  // unless the text has exactly three parts.
  static int segundos(const std::string& texto, int defecto);

  // Seconds to sleep until the window [inicio, fin] opens: 0 inside it,
  // inicio - ahora before it, inicio - ahora + 86400 after it.
  static int a_dormir(int ahora, int inicio, int fin);

  // Seconds since local midnight, now.
  static int ahora();

  // Seconds since local midnight, read from the clock at most once a second
  // per thread (the conversion reads the time-zone data each time; a window
  // given in seconds needs no more).
  static int ahora_por_segundo();

  // Sleeps `segundos` in steps of 60 seconds. After each step the sleep ends
  // when the remaining time was exactly 60, or when the day of the month has
  // changed and the current time has reached the start's hour and minute;
  // otherwise 60 is taken off and the sleep goes on while time remains. A set
  // `parar` ends the sleep at once (polled several times per second).
  // Returns false when it ended because of `parar`. `tramo`, when given, is
  // called between the polls (a few times a second), e.g. to tell a
  // watchdog the sleeping thread is alive.
  static bool duerme(int segundos, int inicio, const std::atomic<bool>& parar, void (*tramo)() = nullptr);

 private:
  int desde_ = DESDE_DEFECTO;
  int hasta_ = HASTA_DEFECTO;
};
