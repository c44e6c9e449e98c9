/*
 * Holds the less frequent counter work: error notes and link changes take a mutex, while the
 * status line reads relaxed atomics one by one, so its figures may come from slightly different
 * moments.
 */
#include "agent/config/contadores.h"

#include <cstdio>
#include <ctime>

void ContadoresConexion::anota_error(const std::string& texto) {
  std::lock_guard<std::mutex> g(mutex_error_);
  texto_error_ = texto;
  hora_error_ = static_cast<int64_t>(std::time(nullptr));
}

std::string ContadoresConexion::ultimo_error(int64_t& segundos) const {
  std::lock_guard<std::mutex> g(mutex_error_);
  // Time and text are read under one lock, so they belong to the same error.
  segundos = hora_error_;
  return texto_error_;
}

void ContadoresConexion::enlace_establecido(int direccion) {
  {
    std::lock_guard<std::mutex> g(mutex_error_);
    // The first link is not a change, as 0 means none yet: links to 1, 2, 2, 1 count two changes.
    if (ultima_direccion_ != 0 && ultima_direccion_ != direccion) suma(cambios_direccion_host);
    ultima_direccion_ = direccion;
  }
  suma(conexiones_host);
  direccion_en_uso.store(direccion, std::memory_order_relaxed);
  enlace_arriba.fetch_add(1, std::memory_order_relaxed);
}

Contadores& Contadores::instancia() {
  static Contadores c;
  return c;
}

std::string Contadores::texto() const {
  const int desde = espera_hasta_.load(std::memory_order_relaxed);
  if (desde >= 0) {
    char t[64];
    // For example, 30600 shows 08:30, and 86400 wraps to 00:00.
    std::snprintf(t, sizeof t, "Fuera del horario, esperando hasta %02d:%02d", desde / 3600 % 24, desde % 3600 / 60);
    return t;
  }
  return "Enlaces con el host: " + std::to_string(enlaces_.load(std::memory_order_relaxed)) +
         ", clientes locales: " + std::to_string(clientes_.load(std::memory_order_relaxed)) +
         ", registros: " + std::to_string(registros_.load(std::memory_order_relaxed));
}
