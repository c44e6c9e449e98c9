#include "libqor/task/reserva_bloques.h"

#include <cstdlib>
#include <cstring>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define QOR_CON_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define QOR_CON_ASAN 1
#endif
#endif

#ifdef QOR_CON_ASAN
#include <sanitizer/asan_interface.h>
#define QOR_ENVENENA(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QOR_DESENVENENA(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QOR_ENVENENA(p, n) ((void)(p), (void)(n))
#define QOR_DESENVENENA(p, n) ((void)(p), (void)(n))
#endif

namespace QOR {

namespace {

using Nodo = ReservaBloques::Nodo;

// Every piece starts with this header (16 bytes keep the caller's bytes
// aligned as the C allocator's are): the size class, or kSinClase for a
// piece of the C allocator's own.
constexpr size_t kCabecera = 16;
constexpr unsigned char kSinClase = 0xFF;

size_t tamano_clase(int clase) { return ReservaBloques::kClaseMin << clase; }

// Pieces in one lot of `clase`: kLote, fewer for large pieces so that a lot
// holds at most kBytesLote. Large pieces then go round among few pieces
// (still warm in the cache) instead of through the C allocator, and a
// thread's cache of them stays small.
size_t lote_de(int clase) {
  const size_t por_bytes = ReservaBloques::kBytesLote / tamano_clase(clase);
  return por_bytes < 1 ? 1 : (por_bytes < ReservaBloques::kLote ? por_bytes : ReservaBloques::kLote);
}

size_t piezas_max(int clase) {
  const size_t por_bytes = ReservaBloques::kGuardadoMax / tamano_clase(clase);
  return por_bytes < ReservaBloques::kPiezasMax ? por_bytes : ReservaBloques::kPiezasMax;
}

int clase_de(size_t nbytes) {
  if (nbytes > ReservaBloques::kClaseMax) return -1;
  int clase = 0;
  while (tamano_clase(clase) < nbytes) ++clase;
  return clase;
}

unsigned char* pieza_de(Nodo* n) { return reinterpret_cast<unsigned char*>(n) - kCabecera; }

// A kept piece: everything but its link is poisoned.
void guarda(Nodo* n, int clase) {
  QOR_ENVENENA(pieza_de(n), kCabecera);
  QOR_ENVENENA(reinterpret_cast<unsigned char*>(n) + sizeof(Nodo), tamano_clase(clase) - sizeof(Nodo));
}

// The pieces one thread keeps, per class: the lot being used (`actual`) and
// at most one full lot.
struct CacheHilo {
  Nodo* actual[ReservaBloques::kClases] = {};
  size_t cuantas[ReservaBloques::kClases] = {};
  Nodo* lleno[ReservaBloques::kClases] = {};

  ~CacheHilo();
};

// Set once the thread's cache has been given back: blocks the thread still
// makes or releases afterwards (late in its exit, or in the process's static
// clean-up on the main thread) use the shared lists and the C allocator.
thread_local bool cache_devuelta = false;

CacheHilo::~CacheHilo() {
  ReservaBloques* r = ReservaBloques::instancia();
  for (int c = 0; c < ReservaBloques::kClases; ++c) {
    if (actual[c]) r->devuelve_lote(c, actual[c], cuantas[c]);
    if (lleno[c]) r->devuelve_lote(c, lleno[c], lote_de(c));
    actual[c] = lleno[c] = nullptr;
    cuantas[c] = 0;
  }
  cache_devuelta = true;
}

// The calling thread's cache; null once it has been given back.
CacheHilo* cache_hilo() {
  if (cache_devuelta) return nullptr;
  static thread_local CacheHilo cache;
  return &cache;
}

}  // namespace

ReservaBloques* ReservaBloques::instancia() {
  static ReservaBloques* const unica = new ReservaBloques();
  return unica;
}

ReservaBloques::Nodo* ReservaBloques::toma_lote(int clase, size_t& tomadas) {
  Clase& c = clases_[clase];
  std::lock_guard<std::mutex> g(c.cerrojo);
  Nodo* lote = c.lotes;
  tomadas = 0;
  if (!lote) return nullptr;
  c.lotes = lote->siguiente_lote;
  tomadas = lote->cuantas_lote;
  c.cuantas -= tomadas;
  return lote;
}

void ReservaBloques::devuelve_lote(int clase, Nodo* primera, size_t n) {
  if (!primera || n == 0) return;
  Clase& c = clases_[clase];
  {
    std::lock_guard<std::mutex> g(c.cerrojo);
    if (c.cuantas + n <= piezas_max(clase)) {
      primera->cuantas_lote = n;
      primera->siguiente_lote = c.lotes;
      c.lotes = primera;
      c.cuantas += n;
      return;
    }
  }
  // At its bound: the lot goes back to the C allocator.
  while (primera) {
    Nodo* x = primera;
    primera = x->siguiente;
    unsigned char* pieza = pieza_de(x);
    QOR_DESENVENENA(pieza, kCabecera + tamano_clase(clase));
    std::free(pieza);
  }
}

void* ReservaBloques::malloc(size_t nbytes) {
  const int clase = clase_de(nbytes);
  if (clase < 0) {
    unsigned char* pieza = static_cast<unsigned char*>(std::malloc(kCabecera + nbytes));
    if (!pieza) return nullptr;
    pieza[0] = kSinClase;
    return pieza + kCabecera;
  }
  CacheHilo* h = cache_hilo();
  if (h && !h->actual[clase]) {
    if (h->lleno[clase]) {
      h->actual[clase] = h->lleno[clase];
      h->cuantas[clase] = lote_de(clase);
      h->lleno[clase] = nullptr;
    } else {
      h->actual[clase] = toma_lote(clase, h->cuantas[clase]);
    }
  }
  if (Nodo* n = h ? h->actual[clase] : nullptr) {
    h->actual[clase] = n->siguiente;
    // The next piece was last written by the thread that released it: its
    // line is fetched now, so the next request does not wait for it.
    if (n->siguiente) __builtin_prefetch(n->siguiente, 1);
    --h->cuantas[clase];
    unsigned char* pieza = pieza_de(n);
    QOR_DESENVENENA(pieza, kCabecera + tamano_clase(clase));
    return pieza + kCabecera;
  }
  unsigned char* pieza = static_cast<unsigned char*>(std::malloc(kCabecera + tamano_clase(clase)));
  if (!pieza) return nullptr;
  pieza[0] = static_cast<unsigned char>(clase);
  return pieza + kCabecera;
}

void* ReservaBloques::calloc(size_t nbytes, char initial_value) {
  void* p = malloc(nbytes);
  if (p) std::memset(p, initial_value, nbytes);
  return p;
}

void* ReservaBloques::calloc(size_t n_elem, size_t elem_size, char initial_value) {
  if (elem_size != 0 && n_elem > static_cast<size_t>(-1) / elem_size) return nullptr;
  return calloc(n_elem * elem_size, initial_value);
}

void ReservaBloques::free(void* ptr) {
  if (!ptr) return;
  unsigned char* pieza = static_cast<unsigned char*>(ptr) - kCabecera;
  const unsigned char clase = pieza[0];
  if (clase == kSinClase) {
    std::free(pieza);
    return;
  }
  Nodo* n = static_cast<Nodo*>(ptr);
  CacheHilo* h = cache_hilo();
  if (!h) {
    // No cache any more: a lot of one.
    n->siguiente = nullptr;
    guarda(n, clase);
    devuelve_lote(clase, n, 1);
    return;
  }
  if (h->cuantas[clase] == lote_de(clase)) {
    // The lot in use is full: it becomes the thread's full lot, and the one
    // that was there goes to the shared list.
    if (h->lleno[clase]) devuelve_lote(clase, h->lleno[clase], lote_de(clase));
    h->lleno[clase] = h->actual[clase];
    h->actual[clase] = nullptr;
    h->cuantas[clase] = 0;
  }
  n->siguiente = h->actual[clase];
  h->actual[clase] = n;
  ++h->cuantas[clase];
  guarda(n, clase);
}

size_t ReservaBloques::guardadas(size_t nbytes) {
  const int clase = clase_de(nbytes);
  if (clase < 0) return 0;
  Clase& c = clases_[clase];
  std::lock_guard<std::mutex> g(c.cerrojo);
  return c.cuantas;
}

ACE_Message_Block* nuevo_bloque(size_t capacidad, ACE_Message_Block::ACE_Message_Type tipo) {
  ReservaBloques* r = ReservaBloques::instancia();
  void* memoria = r->malloc(sizeof(ACE_Message_Block));
  if (!memoria) return nullptr;
  // The block, its data block and its buffer all go back to the pool on
  // release (ACE frees each with the allocator it was made with).
  ACE_Message_Block* mb = new (memoria)
      ACE_Message_Block(capacidad, tipo, nullptr, nullptr, r, nullptr, ACE_DEFAULT_MESSAGE_BLOCK_PRIORITY,
                        ACE_Time_Value::zero, ACE_Time_Value::max_time, r, r);
  if (!mb->data_block() || mb->size() < capacidad) {
    mb->release();
    return nullptr;
  }
  return mb;
}

}  // namespace QOR
