// Sesion_Host - one connection to the host simulator, served on its own
// thread: reads the units, answers the presentation, echoes records in the
// chosen form, sends heartbeats and scripted steps, and can be closed from
// outside.
#pragma once

#include <atomic>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "agent/proto/divisor_unidades.h"
#include "tools/hostsim/estadisticas_host.h"
#include "tools/hostsim/opciones_host.h"
#include "tools/simcomun/codec_bloques.h"
#include "tools/simcomun/guion.h"
#include "tools/simcomun/red.h"
#include "tools/simcomun/salida.h"

class Sesion_Host {
 public:
  Sesion_Host(int numero, Descriptor fd, const Opciones_Host& opciones, const std::vector<Paso_Guion>& guion,
              std::atomic<long long>& proxima_sesion, Estadisticas_Host& stats, Salida& salida);
  ~Sesion_Host();

  void inicia();
  // Any thread: ends the session (its thread notices within 50 ms).
  void cierra() { cerrar_ = true; }
  // Any thread: a script step to play as soon as possible.
  void encola_paso(const Paso_Guion& paso);
  bool terminada() const { return terminada_; }
  int numero() const { return numero_; }

 private:
  void ejecuta();
  // Handles every whole unit the splitter holds; false when the session must end.
  bool procesa();
  bool procesa_registro(const unsigned char* p, size_t n, bool dentro_de_bloque);
  bool procesa_bloque(const unsigned char* p, const Unidad& u);
  void responde(const char* mercado);
  void eco_registro(const unsigned char* p, size_t n);
  void vacia_eco();
  bool envia_salida();
  bool ejecuta_paso(const Paso_Guion& paso);

  const int numero_;
  Descriptor fd_;
  const Opciones_Host& o_;
  const std::vector<Paso_Guion>& guion_;
  std::atomic<long long>& proxima_sesion_;
  Estadisticas_Host& stats_;
  Salida& out_;

  DivisorUnidades divisor_;
  Codec_Bloques codec_;
  bool cifra_ = false;         // the reply said "S"
  bool respondida_ = false;
  bool hubo_datos_ = false;
  long unidades_ = 0;          // data units received (records and blocks)
  int secuencia_ = 0;          // default texts of scripted records
  std::string mercado_ = "0000";
  std::vector<unsigned char> salida_;     // bytes to write after this read
  std::vector<unsigned char> eco_crudo_;  // records waiting to be echoed as a block
  size_t paso_guion_ = 0;
  long long momento_paso_ = 0;  // ms (steady) when the next script step is due

  std::mutex m_;
  std::deque<Paso_Guion> pasos_externos_;
  std::atomic<bool> cerrar_{false};
  std::atomic<bool> terminada_{false};
  std::thread hilo_;
};
