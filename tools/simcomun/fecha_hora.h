// The local date and time as the presentation and its reply carry them.
#pragma once

#include <ctime>
#include <string>

// yymmddhhmmss of the local time.
inline std::string fecha_hora_local() {
  std::time_t t = std::time(nullptr);
  std::tm tm{};
  localtime_r(&t, &tm);
  char b[16];
  std::strftime(b, sizeof b, "%y%m%d%H%M%S", &tm);
  return b;
}
