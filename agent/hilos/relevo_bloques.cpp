#include "agent/hilos/relevo_bloques.h"

#include <chrono>
#include <new>
#include <system_error>
#include <utility>

RelevoBloques::RelevoBloques(Trabajo trabajo, Cortar cortar, int pausa_ms)
    : trabajo_(std::move(trabajo)), cortar_(std::move(cortar)), pausa_ms_(pausa_ms > 0 ? pausa_ms : 1) {}

RelevoBloques::~RelevoBloques() {
  if (!hilo_.joinable()) return;
  {
    std::lock_guard<std::mutex> g(mtx_);
    fin_ = true;
  }
  cv_.notify_all();
  hilo_.join();
}

bool RelevoBloques::inicia(size_t capacidad) {
  try {
    buffer_.resize(capacidad);
    hilo_ = std::thread([this] { bucle(); });
  } catch (const std::bad_alloc&) {
    return false;
  } catch (const std::system_error&) {
    return false;
  }
  return true;
}

int RelevoBloques::entrega(std::vector<unsigned char>& bloque, size_t n) {
  std::unique_lock<std::mutex> g(mtx_);
  cv_.wait(g, [this] { return !lleno_; });
  if (fallo_ < 0) return fallo_;
  bloque.swap(buffer_);
  largo_ = n;
  lleno_ = true;
  g.unlock();
  cv_.notify_all();
  return 0;
}

int RelevoBloques::espera() {
  std::unique_lock<std::mutex> g(mtx_);
  cv_.wait(g, [this] { return !lleno_; });
  return fallo_;
}

void RelevoBloques::bucle() {
  std::unique_lock<std::mutex> g(mtx_);
  for (;;) {
    cv_.wait(g, [this] { return lleno_ || fin_; });
    if (!lleno_) return;
    const size_t n = largo_;
    g.unlock();
    // buffer_ is the relay's alone while lleno_ holds: entrega() waits.
    const int r = trabaja(buffer_.data(), n);
    g.lock();
    if (r < 0 && fallo_ == 0) fallo_ = r;
    lleno_ = false;
    cv_.notify_all();
  }
}

int RelevoBloques::trabaja(const unsigned char* datos, size_t n) {
  for (;;) {
    int r;
    try {
      r = trabajo_(datos, n);
    } catch (...) {
      r = -1;  // nothing leaves this thread; the gatherer ends as on any failure
    }
    if (r != 1) return r < 0 ? r : 0;
    if (cortar_()) return 0;
    std::unique_lock<std::mutex> g(mtx_);
    if (cv_.wait_for(g, std::chrono::milliseconds(pausa_ms_), [this] { return fin_; })) return 0;
  }
}
