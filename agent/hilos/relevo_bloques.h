// RelevoBloques - a second thread that encodes and delivers the blocks one
// thread gathers, so that gathering the next block overlaps with compressing
// (and sending) the ones before. The gathering thread hands a full buffer
// over with entrega(), which gives it a spare buffer back at once; up to
// EN_ESPERA blocks wait for the relay, so the relay goes from one block to
// the next without waiting for the gatherer to wake, and the gatherer is
// slowed down (never runs further ahead) when encoding is the slower step.
// Blocks leave in the order they were handed over.
//
// The work on a block is the caller's function: 0 done, 1 kept (tried again
// after a pause, unless the relay is told to give up), < 0 a failure that
// ends the gatherer. The first failure sticks: every later entrega() and
// espera() returns it, and blocks waiting or handed over after it are
// dropped (the gatherer is ending; what it gathered would only fail again).
//
// The function runs only on the relay's thread. What it shares with the
// gatherer is the gatherer's to touch again only after espera() returned.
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
  // Waits for the blocks handed over, then ends the thread.
  ~RelevoBloques();
  RelevoBloques(const RelevoBloques&) = delete;
  RelevoBloques& operator=(const RelevoBloques&) = delete;

  // Blocks that may wait for the relay besides the one it works on.
  static constexpr size_t EN_ESPERA = 1;

  // Starts the thread with EN_ESPERA + 1 spare buffers of `capacidad` bytes.
  // False when either could not be had: the caller then does the work
  // itself.
  bool inicia(size_t capacidad);

  // Takes bloque[0..n) and gives `bloque` a spare buffer of the same
  // capacity in exchange; waits while EN_ESPERA blocks already wait. The
  // first failure met so far (< 0; the block is then not taken), else 0.
  int entrega(std::vector<unsigned char>& bloque, size_t n);
  // Waits until every block handed over is done. The first failure met,
  // else 0.
  int espera();

 private:
  void bucle();
  // Runs the work on one block until it is done, fails or is given up.
  int trabaja(const unsigned char* datos, size_t n);

  struct Bloque {
    std::vector<unsigned char> datos;
    size_t largo;
  };

  Trabajo trabajo_;
  Cortar cortar_;
  const int pausa_ms_;
  std::mutex mtx_;
  std::condition_variable cv_;
  // Under mtx_:
  // Handed over, not yet taken, oldest first (room reserved by inicia:
  // nothing is allocated per block).
  std::vector<Bloque> en_espera_;
  std::vector<std::vector<unsigned char>> libres_;  // spare buffers
  bool trabajando_ = false;  // the relay works on a block taken from en_espera_
  bool fin_ = false;         // the thread is to end
  int fallo_ = 0;            // the first failure
  std::thread hilo_;
};
