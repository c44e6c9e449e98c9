/*
 * Sorts the samples lazily, once a percentile is asked for after new ones came in, and reads time
 * from the steady clock.
 */
#include "tools/simcomun/latencias.h"

#include <algorithm>
#include <chrono>

double Latencias::percentil_us(double p) {
  if (muestras_.empty()) return 0;
  if (!ordenado_) {
    std::sort(muestras_.begin(), muestras_.end());
    ordenado_ = true;
  }
  // Nearest rank: 10 samples at p=50 give 4.5 + 0.5, so index 5.
  size_t i = static_cast<size_t>(p / 100.0 * static_cast<double>(muestras_.size() - 1) + 0.5);
  if (i >= muestras_.size()) i = muestras_.size() - 1;
  return static_cast<double>(muestras_[i]) / 1000.0;
}

double Latencias::maximo_us() { return percentil_us(100); }

uint64_t ahora_ns() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}
