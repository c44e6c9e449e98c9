// Pool_codecs - one set of codecs of a family, created and owned by the pool,
// and the front that reaches them. `Titular` holds the front under the name
// its users know (Cifrado_Pool::cifra, Compresion_Pool::comprime) and gives it
// back from registro(). The concrete pool lists its codecs in its
// constructor: crea<A, B, ...>() builds and registers them in that order.
// A pool belongs to one owner; never shared between threads.
#pragma once

#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

template <class Titular>
class Pool_codecs : public Titular {
 public:
  using Registro = std::remove_reference_t<decltype(std::declval<Titular&>().registro())>;
  using Codec = typename Registro::Codec;

  // The codecs created by the pool, in creation order.
  std::vector<std::unique_ptr<Codec>> propios;

  virtual ~Pool_codecs() = default;
  Pool_codecs(const Pool_codecs&) = delete;
  Pool_codecs& operator=(const Pool_codecs&) = delete;

 protected:
  Pool_codecs() = default;

  // On an exception the codecs already made are released with the pool.
  template <class... Codecs>
  void crea() {
    (registra(std::make_unique<Codecs>()), ...);
  }

 private:
  void registra(std::unique_ptr<Codec> codec) {
    propios.push_back(std::move(codec));
    this->registro().registrar(propios.back().get());
  }
};
