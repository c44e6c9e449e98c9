// Compresion_Pool - one set of compression codecs and the front that reaches
// them (pool_codecs.h). Builds and registers, in this order, a
// Compresion_gzip, a Compresion_zlib and a Compresion_nula. Every object that
// compresses owns its own pool; pools are never shared between threads.
#pragma once

#include "libqor/codec/comprime.h"
#include "libqor/codec/pool_codecs.h"

struct Titular_comprime {
  // The front (attach a log to it if wanted).
  Comprime comprime;
  Comprime& registro() { return comprime; }
};

class Compresion_Pool : public Pool_codecs<Titular_comprime> {
 public:
  Compresion_Pool();
};
