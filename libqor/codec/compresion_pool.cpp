#include "libqor/codec/compresion_pool.h"

#include "libqor/codec/compresion_gzip.h"
#include "libqor/codec/compresion_nula.h"
#include "libqor/codec/compresion_zlib.h"

Compresion_Pool::Compresion_Pool() {
  // On an exception the members already built release what was made so far.
  propios.push_back(std::make_unique<Compresion_gzip>());
  comprime.registrar(propios.back().get());
  propios.push_back(std::make_unique<Compresion_zlib>());
  comprime.registrar(propios.back().get());
  propios.push_back(std::make_unique<Compresion_nula>());
  comprime.registrar(propios.back().get());
}

Compresion_Pool::~Compresion_Pool() = default;
