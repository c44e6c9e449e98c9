// Compresion_Pool - one set of compression codecs and the front that reaches
// them. Builds and registers, in this order, a Compresion_gzip, a
// Compresion_zlib and a Compresion_nula. Every object that compresses owns
// its own pool; pools are never shared between threads.
#pragma once

#include <memory>
#include <vector>

#include "libqor/codec/comprime.h"

class Compresion_Pool {
 public:
  // The front (attach a log to it if wanted).
  Comprime comprime;
  // The codecs created by the pool.
  std::vector<std::unique_ptr<Compresion_i>> propios;

  Compresion_Pool();
  virtual ~Compresion_Pool();
  Compresion_Pool(const Compresion_Pool&) = delete;
  Compresion_Pool& operator=(const Compresion_Pool&) = delete;
};
