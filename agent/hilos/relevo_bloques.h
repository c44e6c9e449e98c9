// RelevoBloques - a second thread that encodes and delivers the blocks one
// thread gathers, so that gathering the next block overlaps with compressing
// (and sending) the one before. The gathering thread hands a full buffer over
// with entrega(), which swaps it for the buffer the relay has finished with;
// at most one block is in the relay's hands at a time, so blocks leave in the
// order they were handed over and the gatherer is slowed down (never runs
// ahead) when encoding is the slower step.
//
// The work on a block is the caller's function: 0 done, 1 kept (tried again
// after a pause, unless the relay is told to give up), < 0 a failure that
// ends the gatherer. The first failure sticks: every later entrega() and
// espera() returns it, and blocks handed over after it are dropped (the
// gatherer is ending; what it gathered would only fail again).
//
// The function runs only on the relay's thread, never at the same time as the
// gatherer's own uses of what it touches between two hand-overs: entrega()
// and espera() return after the work on the block before has ended.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class RelevoBloques {
 public:
  // Encodes and delivers datos[0..n).
  using Trabajo = std::function<int(const unsigned char* datos, size_t n)>;
  // `cortar`: the gatherer is ending; a kept block is then not tried again.
  using Cortar = std::function<bool()>;

  // `pausa_ms`: the pause before a kept block is tried again.
  RelevoBloques(Trabajo trabajo, Cortar cortar, int pausa_ms);
  // Waits for the block in hand, then ends the thread.
  ~RelevoBloques();
  RelevoBloques(const RelevoBloques&) = delete;
  RelevoBloques& operator=(const RelevoBloques&) = delete;

  // Starts the thread with a spare buffer of `capacidad` bytes. False when
  // either could not be had: the caller then does the work itself.
  bool inicia(size_t capacidad);

  // Waits until the block in hand is done, then takes bloque[0..n) by
  // swapping `bloque` with the spare buffer (same capacity). The first
  // failure met so far (< 0), else 0.
  int entrega(std::vector<unsigned char>& bloque, size_t n);
  // Waits until the block in hand is done. The first failure met, else 0.
  int espera();

 private:
  void bucle();
  // Runs the work on the block in hand until it is done, fails or is given up.
  int trabaja(const unsigned char* datos, size_t n);

  Trabajo trabajo_;
  Cortar cortar_;
  const int pausa_ms_;
  std::mutex mtx_;
  std::condition_variable cv_;
  std::vector<unsigned char> buffer_;  // the block in hand, or the spare one
  size_t largo_ = 0;
  bool lleno_ = false;  // under mtx_: buffer_ holds a block to work on
  bool fin_ = false;    // under mtx_: the thread is to end
  int fallo_ = 0;       // under mtx_: the first failure
  std::thread hilo_;
};
