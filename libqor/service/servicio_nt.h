// QOR::ServicioNT - the generic service object: a task that runs as one
// service under the service manager's dispatcher (the platform's
// ProgramaServicio). Registering and controlling the service from outside is
// ControlServicio's.
//
// A program derives its service class from it and overrides svc() (the work
// of the service) and handle_control() (control requests). open() reports
// start pending, runs svc() on the calling thread and reports stopped.
// Reports made before register_handler() (e.g. in console mode) have no
// effect and return -1.
#pragma once

#include <ace/OS_Log_Msg_Attributes.h>
#include <ace/Task.h>
#include <atomic>
#include <functional>
#include <mutex>
#include <string>

#include "platform/service/programa_servicio.h"

namespace QOR {

class ServicioNT : public ACE_Task<ACE_MT_SYNCH> {
 public:
  ServicioNT();
  ~ServicioNT() override;

  // Service name and description (the display name); description defaults to the name.
  void name(const char* nombre, const char* descripcion = nullptr);
  const char* name() const { return nombre_.c_str(); }
  const char* desc() const { return descripcion_.c_str(); }

  // Blocks in the service dispatcher, which runs `entrada` on a thread of its
  // own under the name `nombre_entrada`; 0 when the service has run and
  // stopped, -1 when the dispatcher could not be started.
  int run_dispatcher(const char* nombre_entrada, ZEV::EntradaServicio entrada);
  // Registers handle_control() as the control handler under `nombre_entrada`.
  int register_handler(const char* nombre_entrada);
  // Reports a state (ZEV::EstadoServicio); -1 without a registered handler.
  int report_status(int estado, int codigo_salida = 0);
  // Where the one-line status text the service manager shows comes from.
  void status_text(ZEV::FuenteEstado fuente);
  // The state last reported (or attempted).
  int estado() const { return estado_.load(); }

  // Service control requests; the default handles interrogate by reporting
  // the current state and stop/shut-down by reporting stop pending.
  virtual void handle_control(int control);

  // Reports start pending, runs svc() and reports stopped; returns svc()'s result.
  int open(void* args = nullptr) override;
  // Reports stopped unless that was the last report.
  int fini() override;

  // Log settings of the calling thread, handed to the service thread.
  void capture_log_msg_attributes();
  void inherit_log_msg_attributes();

 protected:
  ZEV::ProgramaServicio& programa();

 private:
  std::string nombre_;
  std::string descripcion_;
  std::atomic<int> estado_{ZEV::SERVICIO_DETENIDO};
  std::atomic<bool> con_handler_{false};
  std::once_flag programa_once_;
  ZEV::ProgramaServicio* programa_ = nullptr;
  ACE_OS_Log_Msg_Attributes log_attributes_;
  bool log_capturado_ = false;
};

}  // namespace QOR
