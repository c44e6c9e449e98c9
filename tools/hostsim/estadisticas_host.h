// Counters of the host simulator, shared by every session.
#pragma once

#include <atomic>
#include <cstdint>

struct Estadisticas_Host {
  std::atomic<uint64_t> conexiones{0};
  std::atomic<uint64_t> presentaciones{0};
  std::atomic<uint64_t> registros{0};          // records, also those inside blocks
  std::atomic<uint64_t> bloques{0};
  std::atomic<uint64_t> latidos{0};
  std::atomic<uint64_t> latidos_enviados{0};
  std::atomic<uint64_t> bytes_rx{0};
  std::atomic<uint64_t> bytes_tx{0};
  std::atomic<uint64_t> errores{0};
  std::atomic<uint64_t> sesiones_con_datos_terminadas{0};
};
