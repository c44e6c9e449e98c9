// Service_: construction, control requests and the service entry.
#include "agent/service/service.h"

#include "agent/config/contadores.h"
#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "libqor/log/qor_log.h"

Service_::Service_() : QOR::ServicioNT(5000) {}

Service_::~Service_() = default;

void Service_::handle_control(int control) {
  // Requests other than stop and shut-down go to the base class and leave the stop flag alone.
  if (control != ZEV::CONTROL_STOP && control != ZEV::CONTROL_SHUTDOWN) {
    QOR::ServicioNT::handle_control(control);
    return;
  }
  report_status(ZEV::SERVICIO_DETENIENDO);
  st_wrk* w = st_wrk::instancia();
  QOR::qorLog* lg = bitacora();
  lg->log(0, "Service control stop requested\n");
  // Set before the notification, so the event loop finds the flag already raised when it wakes.
  // With no reactor published, the flag alone carries the request.
  w->stop_requested = true;
  // Wakes the main task's event loop; it runs handle_exception() there.
  if (ACE_Reactor* r = reactor_control_.load()) r->notify(this, ACE_Event_Handler::EXCEPT_MASK);
}

int Service_::handle_exception(ACE_HANDLE) {
  st_wrk* w = st_wrk::instancia();
  QOR::qorLog* lg = bitacora();
  lg->log(1, "ERROR: exception -> deteniendo el servicio\n");
  w->stop_requested = true;
  // Zero tells the reactor the notification was handled; -1 would make it call handle_close().
  return 0;
}

// The handler and the status text are registered before open(), because open() runs svc() and
// returns only after the service has ended.
void Service_::entrada(int, char**) {
  Service_* s = SERVICE::instance();
  s->inherit_log_msg_attributes();
  s->register_handler("ServicioNT");
  s->status_text([] { return Contadores::instancia().texto(); });
  s->open();
  s->wait();
  s->fini();
}
