// Service_: a service run under the dispatcher, and how it stops.
//
// The stop path, in the order it runs (each step is below, in this order):
//  1. corre_bajo_dispatcher() (from Process::ejecuta_servicio) blocks in the
//     dispatcher (the platform's ProgramaServicio), which runs entrada() on
//     a thread of its own.
//  2. A stop reaches the dispatcher: systemd's SIGTERM, or the service host's
//     stop or shut-down (its "T" line, then SIGTERM). The dispatcher's
//     watcher thread hands the control to the handler entrada() registered,
//     handle_control(): it reports stop pending, logs, sets st_wrk's stop
//     flag and posts an exception notification to the main task's reactor.
//  3. handle_exception() runs on the main task's thread inside the event
//     loop and sets the flag again.
//  4. bucle_eventos() sees the flag and returns.
//  5. apagado() ends the connections, waits for the sessions and closes the
//     shared memory and the metrics endpoint; svc() returns.
//  6. entrada(): ServicioNT::open() reports stopped (svc()'s result as the
//     exit code); wait() and fini() follow and the entry returns.
//  7. The dispatcher returns to corre_bajo_dispatcher(), which logs
//     "Servicio detenido".
// In console mode (-d) step 2 comes from the console control events and svc()
// is called directly (Process::ejecuta_consola).
#include <ace/Log_Msg.h>
#include <ace/OS_NS_errno.h>
#include <ace/OS_NS_unistd.h>
#include <chrono>
#include <string>

#include "agent/config/bitacora.h"
#include "agent/config/contadores.h"
#include "agent/config/st_wrk.h"
#include "agent/host/st_share_memory_server.h"
#include "agent/observa/diario.h"
#include "agent/service/service.h"
#include "libqor/log/qor_log.h"

namespace {
// How long the stop waits for the sessions' threads (a stop request of the
// service control tool waits 30 s for the service to stop).
constexpr std::chrono::seconds kEsperaFinSesiones(20);
}  // namespace

Service_::Service_() = default;

Service_::~Service_() = default;

// 1, 7
int Service_::corre_bajo_dispatcher() {
  capture_log_msg_attributes();
  errno = 0;
  if (run_dispatcher("ServicioNT", &Service_::entrada) != 0) return -1;
  ACE_DEBUG((LM_DEBUG, "%T (%t): Servicio detenido\n"));
  bitacora()->log(1, "Servicio detenido\n");
  return 0;
}

// 1, 6: the dispatcher's thread.
void Service_::entrada(int, char**) {
  Service_* s = SERVICE::instance();
  s->inherit_log_msg_attributes();
  s->register_handler("ServicioNT");
  s->status_text([] { return Contadores::instancia().texto(); });
  // Start pending, svc() (steps 4 and 5 end it), then stopped with svc()'s
  // result as the exit code.
  s->open();
  s->wait();
  s->fini();
}

// 2: the dispatcher's watcher thread (or the console's).
void Service_::handle_control(int control) {
  if (control != ZEV::CONTROL_STOP && control != ZEV::CONTROL_SHUTDOWN) {
    QOR::ServicioNT::handle_control(control);
    return;
  }
  report_status(ZEV::SERVICIO_DETENIENDO);
  st_wrk* w = st_wrk::instancia();
  QOR::qorLog* lg = bitacora();
  lg->log(0, "Service control stop requested\n");
  w->stop_requested = true;
  // Wakes the main task's event loop; it runs handle_exception() there.
  if (ACE_Reactor* r = reactor_control_.load()) r->notify(this, ACE_Event_Handler::EXCEPT_MASK);
}

// 3: the main task's thread, in the event loop.
int Service_::handle_exception(ACE_HANDLE) {
  st_wrk* w = st_wrk::instancia();
  QOR::qorLog* lg = bitacora();
  lg->log(1, "ERROR: exception -> deteniendo el servicio\n");
  w->stop_requested = true;
  return 0;
}

// 4
void Service_::bucle_eventos() {
  st_wrk* w = st_wrk::instancia();
  ACE_Reactor* r = reactor();
  while (!w->stop_requested) {
    QOR::qorLog* lg = bitacora();
    lg->log(10, "RControl::handle_events...[stop=%d]\n", static_cast<int>(w->stop_requested.load()));
    if (r->handle_events() == -1 && errno != EINTR) {
      // A failing reactor must not spin this thread; the stop flag is still polled.
      ACE_OS::sleep(ACE_Time_Value(0, 100000));
    }
    lg->log(10, "\tRControl::handle_events...[stop=%d]\n", static_cast<int>(w->stop_requested.load()));
  }
}

// 5
void Service_::apagado() {
  st_wrk* w = st_wrk::instancia();
  QOR::qorLog* lg = bitacora();
  w->stop_requested = true;
  vigilancia_.cancela();
  Diario::evento(LOG_NOTICE, std::string("Tramex deteniendose (") + name() + ")");
  lg->log(1, "Esperando Threads...\n");
  wait();

  lg->log(1, "Deteniendo to-host queue (%d)...\n", static_cast<int>(writers_.size()));
  for (auto& writer : writers_) {
    writer->detener();
    writer.reset();
  }
  writers_.clear();

  lg->log(1, "Deteniendo Escuchas ...\n");
  for (auto& acceptor : acceptors_) acceptor->close();
  // Every session thread ends before the process leaves main: the static
  // destructors that follow close the log and destroy the framework's locks.
  lg->log(1, "Esperando fin de sesiones ...\n");
  const auto limite = std::chrono::steady_clock::now() + kEsperaFinSesiones;
  bool terminadas = true;
  for (auto& acceptor : acceptors_) terminadas = acceptor->termina_sesiones(limite) && terminadas;
  if (!terminadas) {
    // A session that does not end must not run beside the static destructors:
    // the process ends here, its log written out first.
    lg->log(0, "ERROR: sesiones sin terminar tras %d s; fin inmediato del proceso\n",
            static_cast<int>(kEsperaFinSesiones.count()));
    lg->vacia();
    ACE_OS::_exit(0);
  }
  lg->log(1, "Eliminando Escuchas ...\n");
  acceptors_.clear();

  ACE_Reactor* r = reactor();
  reactor_control_ = nullptr;
  reactor(nullptr);
  if (r) r->purge_pending_notifications(this);

  QORZEV::SHARE_MEMORY_SERVER::instance()->cerrar();
  // The endpoint's thread ends before the process's static destructors.
  metricas_.reset();
  lg->log(1, "Shutting down\n");
}
