// Cliente_Sim - one client session: connects, optionally presents itself
// like the agent does, sends the records (or blocks, or FIX messages) at the
// chosen rate on the main thread while a receiver thread takes every unit
// that comes back, expands blocks, and checks the echoed records for order,
// completeness and integrity, timing each round trip.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "tools/clientsim/opciones_cliente.h"
#include "tools/simcomun/codec_bloques.h"
#include "tools/simcomun/latencias.h"
#include "tools/simcomun/red.h"
#include "tools/simcomun/salida.h"

class Cliente_Sim {
 public:
  explicit Cliente_Sim(const Opciones_Cliente& o);
  // The whole session; returns the exit status.
  int ejecuta();

 private:
  bool envia_registros();
  bool presentarse();
  void recibe();
  // Receiver thread: one unit / one record.
  void procesa_unidad(const unsigned char* p, size_t n, int clase, unsigned char tipo);
  void procesa_registro(const unsigned char* p, size_t n);
  void cuenta(uint64_t secuencia, uint64_t tiempo_ns, bool intacto);
  int resumen();

  const Opciones_Cliente& o_;
  Descriptor fd_;
  Salida out_;
  Codec_Bloques codec_tx_;
  Codec_Bloques codec_rx_;

  // Set by the receiver when the reply to the presentation arrives; the key
  // bytes are written before the flag is released.
  std::atomic<bool> respondido_{false};
  bool cifra_sesion_ = false;
  unsigned char clave_[32] = {};

  std::atomic<bool> envio_terminado_{false};
  std::atomic<uint64_t> fin_envio_ns_{0};
  std::atomic<bool> receptor_terminado_{false};
  std::atomic<long> enviados_{0};
  uint64_t inicio_ns_ = 0;

  // Receiver-only counters.
  std::vector<uint8_t> visto_;
  long recibidos_ = 0, unicos_ = 0, duplicados_ = 0, desordenados_ = 0, corruptos_ = 0, otros_ = 0;
  long latidos_ = 0, bloques_ = 0, errores_ = 0;
  long long max_visto_ = -1;
  uint64_t ultimo_rx_ns_ = 0;
  bool cerrado_por_peer_ = false;
  Latencias latencias_;
};
