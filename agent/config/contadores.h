// Contadores - what the agent has going, for the one-line status the service
// manager shows an operator: host links up, local clients connected, units
// taken from local clients for the host (records, or blocks of them).
// Bumped where those events happen, read from any thread.
#pragma once

#include <atomic>
#include <string>

class Contadores {
 public:
  static Contadores& instancia();

  void enlace_arriba() { enlaces_.fetch_add(1, std::memory_order_relaxed); }
  void enlace_abajo() { enlaces_.fetch_sub(1, std::memory_order_relaxed); }
  void cliente_conectado() { clientes_.fetch_add(1, std::memory_order_relaxed); }
  void cliente_desconectado() { clientes_.fetch_sub(1, std::memory_order_relaxed); }
  void registro_reenviado() { registros_.fetch_add(1, std::memory_order_relaxed); }

  // "Enlaces con el host: N, clientes locales: N, registros: N"
  std::string texto() const;

 private:
  std::atomic<int> enlaces_{0};
  std::atomic<int> clientes_{0};
  std::atomic<unsigned long long> registros_{0};
};
