// Parametros - the agent's configuration defaults and the "PARAMETROS" dump.
//
// The defaults live only in memory: every key of section ZEVKOR that reads as
// "0" (missing or "0") gets its default stored in the configuration store; the
// file is never written.
#pragma once

#include <cstddef>
#include <string>

class Configuracion;
namespace QOR { class qorLog; }

class Parametros {
 public:
  // Stores the defaults in their fixed order. `host_defecto` is the default
  // central host address (IP_ZEV_1..3). Lines go to `log` when it is not null.
  static void completa(Configuracion& config, const char* seccion, const char* host_defecto,
                       QOR::qorLog* log);

  // Builds the "PARAMETROS" dump into `destino` (capacity `capacidad`, text
  // that does not fit is cut). `verinfo` is the version line.
  static void vuelca(Configuracion& config, const char* seccion, const char* verinfo, char* destino,
                     size_t capacidad);

 private:
  // TCP_SNDBUF / TCP_RCVBUF: at least 65535, 655350 when missing or not a number.
  static void completa_buffer(Configuracion& config, const char* seccion, const char* clave,
                              QOR::qorLog* log);
  // The defaults of connection n (1 to 3) and its step of the address chain.
  static void completa_conexion(Configuracion& config, const char* seccion, int n,
                                const char* host_defecto);
};
