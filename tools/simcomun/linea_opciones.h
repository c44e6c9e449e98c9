// Reading a numeric command-line value of the simulators.
#pragma once

#include <cstdlib>

namespace sim {

// True when `t` is a whole decimal number within [minimo, maximo]; it goes to v.
inline bool numero(const char* t, long long minimo, long long maximo, long long& v) {
  char* fin = nullptr;
  v = std::strtoll(t, &fin, 10);
  return *t && !*fin && v >= minimo && v <= maximo;
}

}  // namespace sim
