// QOR::ServicioNT - the generic service object: a task that registers and
// controls one service (the platform's ServiceControl) and runs it under the
// service manager's dispatcher (the platform's ProgramaServicio).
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
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/service/programa_servicio.h"
#include "platform/service/service_control.h"

namespace QOR {

class ServicioNT : public ACE_Task<ACE_MT_SYNCH> {
 public:
  // start_timeout_ms: how long start_svc()/stop_svc() wait by default.
  explicit ServicioNT(int start_timeout_ms = 5000);
  ~ServicioNT() override;

  // Service name and description (the display name); description defaults to the name.
  void name(const char* nombre, const char* descripcion = nullptr);
  const char* name() const { return nombre_.c_str(); }
  const char* desc() const { return descripcion_.c_str(); }

  // ---- controllers: act on the registered service named name() -------------
  // Registers the service: start type, error control, command line (the
  // program path, quoted), dependencies and account (empty: local system).
  int insert(int start_type, int error_control, const std::string& linea_comando,
             const std::vector<std::string>& dependencias, const std::string& cuenta = std::string());
  // Deletes the service; one already marked for deletion counts as deleted.
  int remove();
  // Changes only the start type.
  int startup(int start_type);
  // Starts the service and waits until it runs (timeout_ms < 0: the default).
  int start_svc(int timeout_ms = -1);
  // Sends the stop control and waits until it has stopped.
  int stop_svc(int timeout_ms = -1);
  // Text of the system error behind the last failed operation of this thread.
  static std::string texto_error();

  // ---- the running service ----------------------------------------------------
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
  ZEV::ServiceControl& scm();
  ZEV::ProgramaServicio& programa();

 private:
  std::string nombre_;
  std::string descripcion_;
  int start_timeout_ms_;
  std::atomic<int> estado_{ZEV::SERVICIO_DETENIDO};
  std::atomic<bool> con_handler_{false};
  std::once_flag scm_once_;
  std::unique_ptr<ZEV::ServiceControl> scm_;
  std::once_flag programa_once_;
  ZEV::ProgramaServicio* programa_ = nullptr;
  ACE_OS_Log_Msg_Attributes log_attributes_;
  bool log_capturado_ = false;
};

}  // namespace QOR
