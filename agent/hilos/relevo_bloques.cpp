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
    // The gatherer fills one buffer while the relay works on another and up
    // to EN_ESPERA more wait.
    for (size_t i = 0; i < EN_ESPERA + 1; ++i) libres_.emplace_back(capacidad);
    en_espera_.reserve(EN_ESPERA + 2);
    hilo_ = std::thread([this] { bucle(); });
  } catch (const std::bad_alloc&) {
    libres_.clear();
    return false;
  } catch (const std::system_error&) {
    libres_.clear();
    return false;
  }
  return true;
}

int RelevoBloques::entrega(std::vector<unsigned char>& bloque, size_t n) {
  std::unique_lock<std::mutex> g(mtx_);
  cv_.wait(g, [this] { return !libres_.empty() || fallo_ < 0; });
  if (fallo_ < 0) return fallo_;
  en_espera_.push_back(Bloque{std::move(bloque), n});
  bloque = std::move(libres_.back());
  libres_.pop_back();
  g.unlock();
  cv_.notify_all();
  return 0;
}

int RelevoBloques::espera() {
  std::unique_lock<std::mutex> g(mtx_);
  cv_.wait(g, [this] { return en_espera_.empty() && !trabajando_; });
  return fallo_;
}

void RelevoBloques::bucle() {
  std::unique_lock<std::mutex> g(mtx_);
  for (;;) {
    cv_.wait(g, [this] { return !en_espera_.empty() || fin_; });
    if (en_espera_.empty()) return;
    Bloque b = std::move(en_espera_.front());
    en_espera_.erase(en_espera_.begin());
    trabajando_ = true;
    const bool trabajar = fallo_ == 0;
    g.unlock();
    const int r = trabajar ? trabaja(b.datos.data(), b.largo) : 0;
    g.lock();
    if (r < 0 && fallo_ == 0) fallo_ = r;
    libres_.push_back(std::move(b.datos));
    trabajando_ = false;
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
