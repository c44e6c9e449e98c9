// ReservaBloques - the memory of the message blocks that threads hand each
// other: data between the two sides of a session, the log thread's entries.
//
// Such a block is made by one thread and released by another. With the C
// allocator every one of those pairs went through the allocator's shared
// bins under its lock (the making thread's cache is always empty, the
// releasing thread's always full), which cost more than the data's own
// copy. Here a released piece goes onto a free list of its size class and
// the next block of that size takes it back, whichever thread asks.
//
// Size classes are the powers of two from 64 bytes to 64 KiB; larger pieces
// come from and go back to the C allocator. Each thread keeps a small cache
// per class (at most two lots: the lot being used and one full lot) and
// trades pieces with the shared list of the class a lot at a time (one
// pointer move under that list's mutex), so a block handed from thread to
// thread costs no lock most of the time. A lot holds kLote pieces, fewer in
// the classes of large pieces (at most kBytesLote bytes), so that those go
// round among a few pieces still warm in the cache. A shared list keeps
// at most kGuardadoMax bytes (and kPiezasMax pieces); beyond that pieces go
// back to the C allocator, so the memory kept is bounded whatever the queues
// once held. A thread's cache goes back to the shared lists when it ends.
//
// Under AddressSanitizer a kept piece is poisoned until it is handed out
// again, so a block used after its release is still reported.
#pragma once

#include <ace/Malloc_Allocator.h>
#include <ace/Message_Block.h>

#include <mutex>
#include <cstddef>

namespace QOR {

class ReservaBloques : public ACE_New_Allocator {
 public:
  static constexpr size_t kClaseMin = 64;
  static constexpr size_t kClaseMax = 65536;
  static constexpr size_t kGuardadoMax = 2 * 1024 * 1024;
  static constexpr size_t kPiezasMax = 4096;
  static constexpr size_t kLote = 32;          // pieces in a lot of the small classes
  static constexpr size_t kBytesLote = 262144;  // most bytes in a lot (fewer pieces for large classes)

  // The one pool of the process (never destroyed: blocks may be released
  // by threads still running while static objects go away).
  static ReservaBloques* instancia();

  void* malloc(size_t nbytes) override;
  void* calloc(size_t nbytes, char initial_value = '\0') override;
  void* calloc(size_t n_elem, size_t elem_size, char initial_value = '\0') override;
  void free(void* ptr) override;

  // Pieces kept now on the shared list that serves a request of `nbytes`
  // (0 for requests above kClaseMax); the threads' caches are not counted.
  size_t guardadas(size_t nbytes);

  // A kept piece's first bytes. Pieces travel in lots: the first piece of
  // a lot also carries the next lot and its own lot's size.
  struct Nodo {
    Nodo* siguiente;
    Nodo* siguiente_lote;
    size_t cuantas_lote;
  };
  static constexpr int kClases = 11;  // 64 .. 65536

  // Takes one lot of `clase` from the shared list: its pieces are linked
  // from the returned node (null when the list is empty), `tomadas` says how
  // many.
  Nodo* toma_lote(int clase, size_t& tomadas);
  // Gives a lot of `n` linked pieces of `clase` (from `primera`) to the
  // shared list, or back to the C allocator when the list is at its bound.
  void devuelve_lote(int clase, Nodo* primera, size_t n);

 private:
  struct alignas(64) Clase {
    std::mutex cerrojo;
    Nodo* lotes = nullptr;  // stack of lots
    size_t cuantas = 0;     // pieces in all of them
  };

  Clase clases_[kClases];
};

// A message block of `tipo` with room for `capacidad` bytes whose three
// pieces (the block, its data block and its buffer) come from the pool; it
// is released with release() as any block. Null when memory is exhausted.
ACE_Message_Block* nuevo_bloque(size_t capacidad, ACE_Message_Block::ACE_Message_Type tipo);

}  // namespace QOR
