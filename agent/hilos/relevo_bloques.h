// RelevoBloques - threads that encode and deliver the blocks one thread
// gathers, so that gathering the next block overlaps with compressing (and
// sending) the ones before, and blocks are compressed side by side on as
// many threads as the relay runs. The gathering thread hands a full buffer
// over with entrega(), which gives it a spare buffer back at once; up to
// EN_ESPERA blocks wait for a relay thread, so a relay thread goes from one
// block to the next without waiting for the gatherer to wake, and the
// gatherer is slowed down (never runs further ahead) when encoding is the
// slower step.
//
// Blocks leave one at a time, in the order they were handed over. A block
// encoded before the ones ahead of it waits with its output; whichever
// thread finds the next block due ready sends it, and the ones after it
// that are ready too, while the other threads go on encoding. Each relay
// thread encodes with an encoder of its own (its number), and each block in
// the relay has an output slot of its own, so an output that waits is never
// overwritten: the slot is the block's place in the order modulo ranuras(),
// and no more than ranuras() blocks are in the relay at once.
//
// Encoding is the caller's function: 0 done, 1 kept (tried again after a
// pause, unless the relay is told to give up; later blocks wait behind it),
// < 0 a failure that ends the gatherer. Sending is the caller's function
// too: 0, or < 0 a failure. The first failure sticks: every later entrega()
// and espera() returns it, and blocks after it are dropped (the gatherer is
// ending; what it gathered would only fail again).
//
// The functions run only on the relay's threads: encoding with the thread's
// encoder into the block's slot, sending one block at a time. What they share with the gatherer is
// the gatherer's to touch again only after espera() returned.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class RelevoBloques {
 public:
  // Encodes datos[0..n) with the encoder of relay thread `hilo`, leaving the
  // output in slot `ranura`.
  using Codifica = std::function<int(size_t hilo, size_t ranura, const unsigned char* datos, size_t n)>;
  // Sends the output in slot `ranura`, from a block of n bytes.
  using Envia = std::function<int(size_t ranura, size_t n)>;
  // `cortar`: the gatherer is ending; a kept block is then not tried again.
  using Cortar = std::function<bool()>;

  // `pausa_ms`: the pause before a kept block is tried again.
  RelevoBloques(Codifica codifica, Envia envia, Cortar cortar, int pausa_ms);
  // Waits for the blocks handed over, then ends the threads.
  ~RelevoBloques();
  RelevoBloques(const RelevoBloques&) = delete;
  RelevoBloques& operator=(const RelevoBloques&) = delete;

  // Blocks that may wait for a relay thread besides those being worked on.
  static constexpr size_t EN_ESPERA = 3;
  // A gatherer that found no spare buffer sleeps until this many are free,
  // so that it is woken once for several blocks, not for every one.
  static constexpr size_t REANUDA = 2;
  // Output slots (0..ranuras-1) the caller provides for `hilos` threads
  // (which use encoders 0..hilos-1).
  static constexpr size_t ranuras(size_t hilos) { return (hilos > 0 ? hilos : 1) + EN_ESPERA; }

  // Starts up to `hilos` relay threads with ranuras(hilos) spare buffers of
  // `capacidad` bytes. False when not even one thread and the buffers could
  // be had: the caller then does the work itself.
  bool inicia(size_t capacidad, size_t hilos);

  // Takes bloque[0..n) and gives `bloque` a spare buffer of the same
  // capacity in exchange; waits while no spare is left. The first failure
  // met so far (< 0; the block is then not taken), else 0.
  int entrega(std::vector<unsigned char>& bloque, size_t n);
  // Waits until every block handed over is done. The first failure met,
  // else 0.
  int espera();

 private:
  // A block in the relay, in the slot of its place in the order.
  struct Bloque {
    std::vector<unsigned char> datos;
    size_t largo = 0;
    bool listo = false;  // encoded (or given up), waiting for its turn
    int resultado = 0;   // of encoding: 0 to send, 1 given up, < 0 failed
  };

  void bucle(size_t hilo);
  // Encodes the block in slot `ranura` until it is done (0), given up (1)
  // or fails (< 0).
  int codifica_con_reintentos(size_t hilo, size_t ranura, const Bloque& b);
  // Sends, in order, every block due that is ready; with mtx_ held (let go
  // while sending).
  void envia_listos(std::unique_lock<std::mutex>& g);
  void termina_hilos();

  Codifica codifica_;
  Envia envia_;
  Cortar cortar_;
  const int pausa_ms_;
  std::mutex mtx_;
  // Each waits for one thing, so that a hand-over wakes only who can go on:
  std::condition_variable cv_junta_;    // the gatherer: a spare buffer, or all done
  std::condition_variable cv_bloques_;  // idle relay threads: a block, or the end
  std::condition_variable cv_pausa_;    // a kept block's pause: the end or a failure
  // Under mtx_:
  // The blocks in the relay, block t in slot t % n_ranuras_ (room made by
  // inicia: nothing is allocated per block). Blocks turno_ .. a_tomar_ - 1
  // are being encoded or wait for their turn; a_tomar_ .. siguiente_turno_
  // - 1 wait for a relay thread.
  std::vector<Bloque> ranuras_;
  std::vector<std::vector<unsigned char>> libres_;  // spare buffers
  uint64_t siguiente_turno_ = 0;  // given to the next block handed over
  uint64_t a_tomar_ = 0;          // the next block for a relay thread
  uint64_t turno_ = 0;            // the block whose sending is due
  bool enviando_ = false;         // a thread sends blocks
  bool fin_ = false;              // the threads are to end
  int fallo_ = 0;                 // the first failure
  size_t n_ranuras_ = 1;
  std::vector<std::thread> hilos_;
};
