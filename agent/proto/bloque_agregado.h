// BloqueAgregado - the records a block-building task gathers before it
// encodes them into blocks: a buffer of a fixed capacity (MMAX) that never
// accepts more than it holds, and the encoding of what it holds with a
// bounded retry of a failed compression.
//
// A failed compression (only a lack of memory makes the codec fail) keeps
// the records where they are; arma() tries again after a pause, up to the
// number of attempts given, and gives up early when `parar` is set. The
// caller writes the pieces of the ArmadorBloques and then calls vacia().
#pragma once

#include <atomic>
#include <cstddef>
#include <functional>
#include <vector>

#include "agent/proto/armador_bloques.h"

class BloqueAgregado {
 public:
  explicit BloqueAgregado(size_t capacidad);

  size_t largo() const { return largo_; }
  size_t capacidad() const { return datos_.size(); }
  bool cabe(size_t n) const { return n <= datos_.size() - largo_; }
  const unsigned char* datos() const { return datos_.data(); }

  // Appends n bytes when they fit; false (and nothing written) otherwise.
  bool agrega(const unsigned char* p, size_t n);
  // Forgets the records (after they were written).
  void vacia() { largo_ = 0; }

  // Encodes the records into `armador` (ArmadorBloques::arma). A failed
  // compression calls `al_fallar` (for the log line), pauses `pausa_ms` and
  // tries again, `intentos` attempts in all. Returns the last result of
  // arma(); the records stay in the buffer whatever it is.
  int arma(ArmadorBloques& armador, bool cifrar, unsigned char tipo_plano, unsigned char tipo_cifrado,
           int intentos, int pausa_ms, const std::atomic<bool>& parar, const std::function<void()>& al_fallar);

 private:
  std::vector<unsigned char> datos_;
  size_t largo_ = 0;
};
