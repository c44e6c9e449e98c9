#include "agent/hilos/relevo_bloques.h"

#include <chrono>
#include <new>
#include <system_error>
#include <utility>

RelevoBloques::RelevoBloques(Codifica codifica, Envia envia, Cortar cortar, int pausa_ms)
    : codifica_(std::move(codifica)),
      envia_(std::move(envia)),
      cortar_(std::move(cortar)),
      pausa_ms_(pausa_ms > 0 ? pausa_ms : 1) {}

RelevoBloques::~RelevoBloques() { termina_hilos(); }

void RelevoBloques::termina_hilos() {
  {
    std::lock_guard<std::mutex> g(mtx_);
    fin_ = true;
  }
  cv_bloques_.notify_all();
  cv_pausa_.notify_all();
  for (std::thread& h : hilos_) h.join();
  hilos_.clear();
}

bool RelevoBloques::inicia(size_t capacidad, size_t hilos) {
  if (hilos == 0) hilos = 1;
  n_ranuras_ = ranuras(hilos);
  try {
    // The gatherer fills one buffer while every slot holds another.
    for (size_t i = 0; i < n_ranuras_; ++i) libres_.emplace_back(capacidad);
    ranuras_.resize(n_ranuras_);
    hilos_.reserve(hilos);
  } catch (const std::bad_alloc&) {
    libres_.clear();
    return false;
  }
  for (size_t i = 0; i < hilos; ++i) {
    try {
      hilos_.emplace_back([this, i] { bucle(i); });
    } catch (const std::system_error&) {
      break;  // fewer threads: the ones started carry every block
    }
  }
  return !hilos_.empty();
}

int RelevoBloques::entrega(std::vector<unsigned char>& bloque, size_t n) {
  std::unique_lock<std::mutex> g(mtx_);
  if (libres_.empty()) cv_junta_.wait(g, [this] { return libres_.size() >= REANUDA || fallo_ < 0; });
  if (fallo_ < 0) return fallo_;
  // A spare buffer means fewer than n_ranuras_ blocks are in the relay, so
  // this block's slot is free.
  Bloque& b = ranuras_[siguiente_turno_++ % n_ranuras_];
  b.datos = std::move(bloque);
  b.largo = n;
  b.listo = false;
  bloque = std::move(libres_.back());
  libres_.pop_back();
  g.unlock();
  cv_bloques_.notify_one();
  return 0;
}

int RelevoBloques::espera() {
  std::unique_lock<std::mutex> g(mtx_);
  cv_junta_.wait(g, [this] { return turno_ == siguiente_turno_; });
  return fallo_;
}

void RelevoBloques::bucle(size_t hilo) {
  std::unique_lock<std::mutex> g(mtx_);
  for (;;) {
    cv_bloques_.wait(g, [this] { return a_tomar_ < siguiente_turno_ || fin_; });
    if (a_tomar_ == siguiente_turno_) return;
    // Oldest first.
    const size_t ranura = a_tomar_++ % n_ranuras_;
    Bloque& b = ranuras_[ranura];
    const bool seguir = fallo_ == 0;
    g.unlock();
    const int r = seguir ? codifica_con_reintentos(hilo, ranura, b) : 1;
    g.lock();
    b.resultado = r;
    b.listo = true;
    if (!enviando_) envia_listos(g);
  }
}

void RelevoBloques::envia_listos(std::unique_lock<std::mutex>& g) {
  enviando_ = true;
  while (turno_ < siguiente_turno_ && ranuras_[turno_ % n_ranuras_].listo) {
    const size_t ranura = turno_ % n_ranuras_;
    Bloque& b = ranuras_[ranura];
    if (b.resultado < 0 && fallo_ == 0) fallo_ = b.resultado;
    if (b.resultado == 0 && fallo_ == 0) {
      g.unlock();
      int r;
      try {
        r = envia_(ranura, b.largo);
      } catch (...) {
        r = -1;  // nothing leaves this thread; the gatherer ends as on any failure
      }
      g.lock();
      if (r < 0 && fallo_ == 0) fallo_ = r;
    }
    b.listo = false;
    libres_.push_back(std::move(b.datos));
    ++turno_;
    // The gatherer may wait for spare buffers or for the end; after a
    // failure, a thread pausing on a kept block gives it up.
    if (libres_.size() >= REANUDA || turno_ == siguiente_turno_ || fallo_ < 0) cv_junta_.notify_one();
    if (fallo_ < 0) cv_pausa_.notify_all();
  }
  enviando_ = false;
}

int RelevoBloques::codifica_con_reintentos(size_t hilo, size_t ranura, const Bloque& b) {
  for (;;) {
    int r;
    try {
      r = codifica_(hilo, ranura, b.datos.data(), b.largo);
    } catch (...) {
      r = -1;  // nothing leaves this thread; the gatherer ends as on any failure
    }
    if (r != 1) return r < 0 ? r : 0;
    if (cortar_()) return 1;
    std::unique_lock<std::mutex> g(mtx_);
    if (cv_pausa_.wait_for(g, std::chrono::milliseconds(pausa_ms_), [this] { return fin_ || fallo_ < 0; }))
      return 1;
  }
}
