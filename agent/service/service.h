// Service_ - the agent's service object and its main task.
//
// One instance per process (SERVICE::instance()). In service mode
// corre_bajo_dispatcher() blocks in the dispatcher, whose thread runs
// entrada(), which opens the service (start pending, svc(), stopped). In
// console mode Process::ejecuta_consola calls svc() directly.
//
// The stop path, step by step, is service_parada.cpp.
#pragma once

#include <ace/Reactor.h>
#include <ace/Singleton.h>
#include <ace/Thread_Mutex.h>
#include <atomic>
#include <memory>
#include <vector>

#include "agent/hilos/interfaces.h"
#include "agent/observa/metricas.h"
#include "agent/observa/vigilancia.h"
#include "agent/service/datos_arranque.h"
#include "libqor/service/servicio_nt.h"

class Service_ : public QOR::ServicioNT {
 public:
  ~Service_() override;

  // Control requests: stop and shut-down end the main task.
  void handle_control(int control) override;
  // The reactor notification posted by handle_control(): sets the stop flag.
  int handle_exception(ACE_HANDLE) override;
  // The main task; always 0.
  int svc() override;

  // Runs the service under the dispatcher until it has stopped; 0, or -1
  // when the dispatcher could not be started (the service error is set).
  int corre_bajo_dispatcher();
  // The service entry the dispatcher runs under the name "ServicioNT".
  static void entrada(int argc, char** argv);

  // The start-up's store, section, version line and dump, which the main
  // task uses; set before svc() runs and outliving it.
  void fija_arranque(DatosArranque& datos) { datos_ = &datos; }

 private:
  friend class ACE_Singleton<Service_, ACE_Thread_Mutex>;
  Service_();

  // Steps of the main task.
  void prepara_parametros();
  // Sleeps while outside the daily window; false when a stop ended the sleep.
  bool espera_horario();
  void crea_conexiones();
  // The metrics endpoint when METRICAS names one (after crea_conexiones).
  void inicia_metricas();
  void inicia_conexiones();
  void bucle_eventos();
  void apagado();

  DatosArranque* datos_ = nullptr;
  // The reactor as seen by the control handler's thread (null outside svc()).
  std::atomic<ACE_Reactor*> reactor_control_{nullptr};
  // Host writers and acceptors in creation order.
  std::vector<std::unique_ptr<interface_Writers>> writers_;
  std::vector<std::unique_ptr<interface_Client_Accept>> acceptors_;
  // The connections built, as the metrics label them.
  std::vector<Metricas::Conexion> conexiones_metricas_;
  std::unique_ptr<Metricas::Exposicion> metricas_;
  // The watchdog's pings from the event loop (only under a systemd watchdog).
  Vigilancia::Temporizador vigilancia_;
};

typedef ACE_Singleton<Service_, ACE_Thread_Mutex> SERVICE;
