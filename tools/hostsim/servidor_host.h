// Servidor_Host - the host simulator's listeners, sessions and control input.
// The main thread polls the listening sockets and standard input; every
// accepted connection is served by a Sesion_Host on its own thread.
#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <vector>

#include "tools/hostsim/estadisticas_host.h"
#include "tools/hostsim/opciones_host.h"
#include "tools/hostsim/sesion_host.h"
#include "tools/simcomun/guion.h"
#include "tools/simcomun/red.h"
#include "tools/simcomun/salida.h"

class Servidor_Host {
 public:
  explicit Servidor_Host(const Opciones_Host& opciones) : o_(opciones), proxima_sesion_(opciones.sesion_inicial) {}

  // Opens the listeners and reads the script; false with a message printed.
  bool prepara();
  // Serves until a stop condition (signal flag, --once, --exit-after-ms).
  void sirve(const std::atomic<bool>& detener);
  // Closes every session, waits for them and prints the summary line.
  void termina();

 private:
  void comando(const std::string& linea);
  void recoge_terminadas();

  const Opciones_Host& o_;
  std::vector<Paso_Guion> guion_;
  std::vector<Descriptor> escuchas_;
  std::vector<int> puertos_;
  std::list<std::unique_ptr<Sesion_Host>> sesiones_;
  std::atomic<long long> proxima_sesion_;
  Estadisticas_Host stats_;
  Salida out_;
  int numero_ = 0;
  std::string entrada_;  // partial control line
  bool stdin_abierto_ = true;
};
