// NucleoDispatcher - what both managers' dispatchers share (the running
// program's side, ProgramaServicio; one per process): the service entry on a
// thread of its own, SIGTERM turned into a control by a watcher thread, the
// control handler's registration (a stop that arrives before it is kept) and
// the final "stopped" report.
//
// Threads: ejecutar() runs on the caller's (main) thread and blocks; the
// entry runs on its own thread; the watcher waits on a self-pipe written by
// the SIGTERM handler (which only writes one byte), on the manager's own
// descriptor (when it has one) and on its own period, and calls the
// registered handler. The manager-specific parts are the hooks below.
#pragma once

#include <mutex>
#include <string>

#include "platform/service/programa_servicio.h"

namespace ZEV {

class NucleoDispatcher : public ProgramaServicio {
 public:
  int ejecutar_dispatcher(const std::string& nombre_entrada, const EntradaServicio& entrada) override;
  int registrar_handler(const std::string& nombre, ManejadorControl manejador) override;

 protected:
  NucleoDispatcher() = default;
  ~NucleoDispatcher() override = default;
  NucleoDispatcher(const NucleoDispatcher&) = delete;
  NucleoDispatcher& operator=(const NucleoDispatcher&) = delete;

  // Reaches the service manager; `nombre` may be changed to the name the
  // manager gives. 0, or -1 with the error set (ERR_SC_DISPATCHER when the
  // program was not started by the manager).
  virtual int conecta(std::string& nombre) = 0;
  // Leaves the manager (called with mutex_ held, after every thread ended).
  virtual void desconecta() {}
  // A descriptor of the manager the watcher waits on (-1: none); read it
  // with mutex_ held.
  virtual int descriptor() const { return -1; }
  virtual void al_leer_descriptor() {}
  // The watcher calls periodico() every periodo_ms() (-1: never).
  virtual int periodo_ms() const { return -1; }
  virtual void periodico() {}
  // The control a SIGTERM stands for (asked once per signal).
  virtual int control_sigterm() { return CONTROL_STOP; }

  // Hands a control to the registered handler (or keeps a stop for it).
  void entrega(int control);

  std::mutex mutex_;  // guards the state below and the subclasses' own
  bool activo_ = false;
  int estado_ = SERVICIO_DETENIDO;

 private:
  void vigila();
  void cierra_tuberias();

  int pipe_[2] = {-1, -1};       // SIGTERM -> watcher
  int despertar_[2] = {-1, -1};  // ends the watcher
  ManejadorControl manejador_;
  int pendiente_ = 0;            // stop/shut-down that arrived before the handler
};

}  // namespace ZEV
