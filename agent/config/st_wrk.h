// st_wrk - the process-wide singleton shared by every task of the agent:
// configuration store, log, stop flags, date-time snapshot, version line,
// parameter dump and the session values published by the host reader.
#pragma once

#include <ace/Recursive_Thread_Mutex.h>
#include <ace/Singleton.h>
#include <ace/Thread_Mutex.h>
#include <atomic>
#include <cstdint>
#include <string>

#include "agent/config/configuracion.h"

namespace QOR { class qorLog; }

class st_wrk {
 public:
  // The singleton, created on first use and destroyed at process exit.
  static st_wrk* instancia();

  // Date-time snapshot (local time), taken under `mutex`.
  int dia = 0, mes = 0, anio = 0, hora = 0, minuto = 0, segundo = 0, microsegundo = 0,
      dia_semana = 0;
  ACE_Thread_Mutex mutex;
  std::atomic<bool> stop_requested{false};
  QOR::qorLog* log = nullptr;
  double fecha_hora = 0;
  int fecha = 0;
  int anio2 = 0;
  int hora_num = 0;
  int milisegundo = 0;
  Configuracion config;
  std::atomic<bool> out_of_hours{false};
  char verinfo[300] = {};
  char program_name[300] = {};
  char service_name[300] = {};
  char parametros[7996] = {};
  std::string build_date;
  std::string build_time;
  std::string seccion = "ZEVKOR";
  std::atomic<bool> encriptar{false};
  std::atomic<bool> respuesta_7{false};

  // Takes a new date-time snapshot.
  void toma_fecha_hora();

  // Session key derived from the host's reply (32 bytes). Published whole:
  // words 1..7 first, then word 0 with release order, so a reader that sees a
  // non-zero first word sees the whole key.
  void publica_clave_sesion(const unsigned char key[32]);
  // Copies the key out; false while it has not been published (first word 0).
  bool clave_sesion(unsigned char out[32]) const;
  void borra_clave_sesion();

  ~st_wrk();

 private:
  friend class ACE_Singleton<st_wrk, ACE_Recursive_Thread_Mutex>;
  st_wrk();
  std::atomic<uint32_t> clave_sesion_[8] = {};
};
