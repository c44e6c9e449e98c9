// QOR::ServicioNT over the platform's service dispatcher.
#include "libqor/service/servicio_nt.h"

#include <ace/Log_Msg.h>

namespace QOR {

ServicioNT::ServicioNT() = default;

ServicioNT::~ServicioNT() = default;

ZEV::ProgramaServicio& ServicioNT::programa() {
  std::call_once(programa_once_, [this] { programa_ = &ZEV::programa_servicio(); });
  return *programa_;
}

void ServicioNT::name(const char* nombre, const char* descripcion) {
  nombre_ = nombre ? nombre : "";
  descripcion_ = descripcion ? descripcion : nombre_;
}

int ServicioNT::run_dispatcher(const char* nombre_entrada, ZEV::EntradaServicio entrada) {
  return programa().ejecutar_dispatcher(nombre_entrada, std::move(entrada));
}

int ServicioNT::register_handler(const char* nombre_entrada) {
  int r = programa().registrar_handler(nombre_entrada, [this](int control) { handle_control(control); });
  if (r == 0) con_handler_ = true;
  return r;
}

int ServicioNT::report_status(int estado, int codigo_salida) {
  estado_ = estado;
  if (!con_handler_) return -1;
  return programa().informar_estado(estado, codigo_salida);
}

void ServicioNT::status_text(ZEV::FuenteEstado fuente) { programa().fija_fuente_estado(std::move(fuente)); }

void ServicioNT::handle_control(int control) {
  switch (control) {
    case ZEV::CONTROL_STOP:
    case ZEV::CONTROL_SHUTDOWN:
      report_status(ZEV::SERVICIO_DETENIENDO);
      break;
    case ZEV::CONTROL_INTERROGATE:
    default:
      report_status(estado_.load());
      break;
  }
}

int ServicioNT::open(void*) {
  report_status(ZEV::SERVICIO_INICIANDO);
  int r = svc();
  report_status(ZEV::SERVICIO_DETENIDO, r & 0xff);
  return r;
}

int ServicioNT::fini() {
  if (estado_.load() == ZEV::SERVICIO_DETENIDO) return 0;
  return report_status(ZEV::SERVICIO_DETENIDO);
}

void ServicioNT::capture_log_msg_attributes() {
  ACE_Log_Msg::init_hook(log_attributes_);
  log_capturado_ = true;
}

void ServicioNT::inherit_log_msg_attributes() {
  if (log_capturado_) ACE_Log_Msg::inherit_hook(nullptr, log_attributes_);
}

}  // namespace QOR
