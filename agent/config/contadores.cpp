#include "agent/config/contadores.h"

Contadores& Contadores::instancia() {
  static Contadores c;
  return c;
}

std::string Contadores::texto() const {
  return "Enlaces con el host: " + std::to_string(enlaces_.load(std::memory_order_relaxed)) +
         ", clientes locales: " + std::to_string(clientes_.load(std::memory_order_relaxed)) +
         ", registros: " + std::to_string(registros_.load(std::memory_order_relaxed));
}
