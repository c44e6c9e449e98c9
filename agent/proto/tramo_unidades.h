// TramoUnidades - whole units that lie back to back in one read buffer,
// gathered so that they travel as one data block instead of one block each.
//
// A reader offers each unit it would have sent on its own. A unit that starts
// where the run ends extends it; one that does not (a heartbeat or a block
// was skipped in between) or that would make the run longer than `maximo` is
// refused, and the reader sends the run first and then offers the unit again
// (an empty run takes any unit). The run only points into the reader's
// buffer: it must leave before that buffer moves.
#pragma once

#include <cstddef>

class TramoUnidades {
 public:
  explicit TramoUnidades(size_t maximo) : maximo_(maximo) {}

  // True when [p, p + n) now ends the run; false when the run must leave
  // first.
  bool extiende(const unsigned char* p, size_t n) {
    if (largo_ == 0) {
      inicio_ = p;
      largo_ = n;
      ++unidades_;
      return true;
    }
    if (p != inicio_ + largo_ || largo_ + n > maximo_) return false;
    largo_ += n;
    ++unidades_;
    return true;
  }

  bool vacio() const { return largo_ == 0; }
  const unsigned char* inicio() const { return inicio_; }
  size_t largo() const { return largo_; }
  int unidades() const { return unidades_; }
  void vacia() {
    inicio_ = nullptr;
    largo_ = 0;
    unidades_ = 0;
  }

 private:
  size_t maximo_;
  const unsigned char* inicio_ = nullptr;
  size_t largo_ = 0;
  int unidades_ = 0;
};
