// Horario - the agent's daily service window (STARTTIME / ENDTIME).
#pragma once

#include <atomic>
#include <string>

class Horario {
 public:
  // "hh:mm:ss" as seconds since midnight (each part read with atoi); `defecto`
  // unless the text has exactly three parts.
  static int segundos(const std::string& texto, int defecto);

  // Seconds to sleep until the window [inicio, fin] opens: 0 inside it,
  // inicio - ahora before it, inicio - ahora + 86400 after it.
  static int a_dormir(int ahora, int inicio, int fin);

  // Seconds since local midnight, now.
  static int ahora();

  // Sleeps `segundos` in steps of 60 seconds. After each step the sleep ends
  // when the remaining time was exactly 60, or when the day of the month has
  // changed and the current time has reached the start's hour and minute;
  // otherwise 60 is taken off and the sleep goes on while time remains. A set
  // `parar` ends the sleep at once (polled several times per second).
  // Returns false when it ended because of `parar`.
  static bool duerme(int segundos, int inicio, const std::atomic<bool>& parar);
};
