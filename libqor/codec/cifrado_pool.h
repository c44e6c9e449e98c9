// Cifrado_Pool - one set of ciphers and the front that reaches them. Builds
// and registers, in this order, a Cifrado_aes, a Cifrado_rsa, a Cifrado_des
// and a Cifrado_nulo. One pool per owner (keys are per cipher object, hence
// per connection or task); never shared between threads.
#pragma once

#include <memory>
#include <vector>

#include "libqor/codec/cifra.h"

class Cifrado_Pool {
 public:
  Cifra cifra;
  std::vector<std::unique_ptr<Cifrado_i>> propios;

  Cifrado_Pool();
  virtual ~Cifrado_Pool();
  Cifrado_Pool(const Cifrado_Pool&) = delete;
  Cifrado_Pool& operator=(const Cifrado_Pool&) = delete;
};
