// DispatcherServicio - the service program's side of the service manager
// (one per process, like the system's service dispatcher).
//
// Threads: ejecutar() runs on the caller's (main) thread and blocks; the
// service entry runs on a thread of its own; a watcher thread waits on the
// host socket and on a self-pipe written by the SIGTERM handler (the handler
// only writes one byte) and calls the registered control handler. Status
// reports may come from any thread; they are serialised on one mutex.
#pragma once

#include <mutex>
#include <string>

#include "platform/service/service_control.h"

namespace ZEV {

class DispatcherServicio {
 public:
  static DispatcherServicio& instancia();

  int ejecutar(const std::string& nombre_entrada, const EntradaServicio& entrada);
  int registrar_handler(const std::string& nombre, ManejadorControl manejador);
  int informar_estado(int estado, int codigo_salida);

 private:
  DispatcherServicio() = default;
  int conecta();
  void vigila();
  void entrega(int control);
  void lee_socket(int& control_term);
  void desconecta();

  std::mutex mutex_;         // guards sock_ writes, manejador_, pendiente_, estado_
  int sock_ = -1;            // connection to the service host
  int pipe_[2] = {-1, -1};   // self-pipe: [0] read by the watcher
  int despertar_[2] = {-1, -1};  // ends the watcher
  bool activo_ = false;
  ManejadorControl manejador_;
  int pendiente_ = 0;        // stop/shut-down that arrived before the handler
  int estado_ = SERVICIO_DETENIDO;
  std::string nombre_;
  std::string entrada_;      // partial line from the host (watcher thread only)
};

}  // namespace ZEV
