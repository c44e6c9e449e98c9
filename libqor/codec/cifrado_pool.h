// Cifrado_Pool - one set of ciphers and the front that reaches them
// (pool_codecs.h). Builds and registers, in this order, a Cifrado_aes, a
// Cifrado_rsa, a Cifrado_des and a Cifrado_nulo. One pool per owner (keys
// are per cipher object, hence per connection or task); never shared between
// threads.
#pragma once

#include "libqor/codec/cifra.h"
#include "libqor/codec/pool_codecs.h"

struct Titular_cifra {
  Cifra cifra;
  Cifra& registro() { return cifra; }
};

class Cifrado_Pool : public Pool_codecs<Titular_cifra> {
 public:
  Cifrado_Pool();
};
