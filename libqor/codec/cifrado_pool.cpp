#include "libqor/codec/cifrado_pool.h"

#include "libqor/codec/cifrado_aes.h"
#include "libqor/codec/cifrado_des.h"
#include "libqor/codec/cifrado_nulo.h"
#include "libqor/codec/cifrado_rsa.h"

Cifrado_Pool::Cifrado_Pool() {
  // On an exception the members already built release what was made so far.
  propios.push_back(std::make_unique<Cifrado_aes>());
  cifra.registrar(propios.back().get());
  propios.push_back(std::make_unique<Cifrado_rsa>());
  cifra.registrar(propios.back().get());
  propios.push_back(std::make_unique<Cifrado_des>());
  cifra.registrar(propios.back().get());
  propios.push_back(std::make_unique<Cifrado_nulo>());
  cifra.registrar(propios.back().get());
}

Cifrado_Pool::~Cifrado_Pool() = default;
