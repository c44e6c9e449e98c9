// Latencias - collects round-trip times and reports percentiles.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

class Latencias {
 public:
  explicit Latencias(size_t reserva = 0) { muestras_.reserve(reserva); }
  void agrega(uint64_t nanos) {
    muestras_.push_back(nanos);
    ordenado_ = false;
  }
  size_t cantidad() const { return muestras_.size(); }
  // The p-th percentile (0..100) in microseconds; 0 without samples.
  double percentil_us(double p);
  double maximo_us();

 private:
  std::vector<uint64_t> muestras_;
  bool ordenado_ = false;
};

// Monotonic clock in nanoseconds.
uint64_t ahora_ns();
