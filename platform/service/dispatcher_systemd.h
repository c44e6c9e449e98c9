// DispatcherSystemd - the service program's side when systemd runs it
// (Type=notify): status reports become sd_notify() messages (READY=1 when
// running, STOPPING=1 when stopping, STATUS= the service's one-line text),
// and systemd's SIGTERM becomes the stop control.
//
// Threads: ejecutar() blocks the caller (main) thread; the service entry runs
// on a thread of its own; a watcher thread waits on a self-pipe written by
// the SIGTERM handler (which only writes one byte), delivers the stop
// control, and asks the status source once a second, sending STATUS= when
// the text changed.
#pragma once

#include <mutex>
#include <string>

#include "platform/service/service_control.h"

namespace ZEV {

class DispatcherSystemd {
 public:
  static DispatcherSystemd& instancia();

  // ERR_SC_DISPATCHER when systemd did not start the program (no NOTIFY_SOCKET).
  int ejecutar(const std::string& nombre_entrada, const EntradaServicio& entrada);
  int registrar_handler(const std::string& nombre, ManejadorControl manejador);
  int informar_estado(int estado, int codigo_salida);
  void fija_fuente_estado(FuenteEstado fuente);

 private:
  DispatcherSystemd() = default;
  void vigila();
  void entrega(int control);
  void actualiza_texto();
  void cierra_tuberias();

  std::mutex mutex_;             // guards everything below
  int pipe_[2] = {-1, -1};       // SIGTERM -> watcher
  int despertar_[2] = {-1, -1};  // ends the watcher
  bool activo_ = false;
  ManejadorControl manejador_;
  int pendiente_ = 0;            // a stop that arrived before the handler
  int estado_ = SERVICIO_DETENIDO;
  FuenteEstado fuente_;
  std::string ultimo_texto_;     // watcher thread only
};

}  // namespace ZEV
