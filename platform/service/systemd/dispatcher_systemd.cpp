/*
 * Turns the service's state reports into sd_notify messages and refreshes the status line systemd
 * shows. State changes arrive through informar_estado(), while periodico() polls the status source
 * only in the running state. Both share estado_ under mutex_, and neither holds that mutex while
 * sending.
 */
#include "platform/service/systemd/dispatcher_systemd.h"

#include <errno.h>
#include <systemd/sd-daemon.h>

#include <cstdlib>

#include "platform/service/error_servicio.h"

namespace ZEV {

namespace {

// One line, printable: what `systemctl status` shows after "Status:".
std::string una_linea(const std::string& s) {
  std::string r;
  // A newline would end the STATUS= assignment and start another in the notify message, so "a\nb"
  // becomes "a b". The unsigned cast keeps bytes from 0x80 up from counting as control characters.
  for (char c : s) r += (static_cast<unsigned char>(c) < 0x20) ? ' ' : c;
  if (r.size() > 200) r.resize(200);
  return r;
}

}  // namespace

DispatcherSystemd& DispatcherSystemd::instancia() {
  static DispatcherSystemd d;
  return d;
}

int DispatcherSystemd::conecta(std::string&) {
  const char* socket = std::getenv("NOTIFY_SOCKET");
  if (!socket || !*socket) return fija_error(ERR_SC_DISPATCHER, texto_error_sc(ERR_SC_DISPATCHER));
  ultimo_texto_.clear();
  return 0;
}

void DispatcherSystemd::fija_fuente_estado(FuenteEstado fuente) {
  std::lock_guard<std::mutex> l(mutex_);
  fuente_ = std::move(fuente);
}

void DispatcherSystemd::periodico() {
  FuenteEstado f;
  {
    std::lock_guard<std::mutex> l(mutex_);
    if (estado_ != SERVICIO_EJECUTANDO) return;
    // The source is copied and later called without the lock, so it may itself report a state
    // without deadlocking on mutex_.
    f = fuente_;
  }
  if (!f) return;
  std::string texto;
  try {
    texto = una_linea(f());
  } catch (...) {
    return;  // no exception leaves the watcher
  }
  if (texto == ultimo_texto_) return;
  ultimo_texto_ = texto;
  const std::string msg = "STATUS=" + texto;
  sd_notify(0, msg.c_str());
}

int DispatcherSystemd::informar_estado(int estado, int codigo_salida) {
  if (estado < SERVICIO_DETENIDO || estado > SERVICIO_EJECUTANDO)
    return fija_error(EINVAL, "The parameter is incorrect.");
  {
    std::lock_guard<std::mutex> l(mutex_);
    if (!activo_) return fija_error(EBADF, "The handle is invalid.");
    // A repeated state succeeds without a second message to systemd.
    if (estado == estado_) return 0;
    estado_ = estado;
  }
  std::string msg;
  switch (estado) {
    case SERVICIO_EJECUTANDO: msg = "READY=1"; break;
    case SERVICIO_DETENIENDO: msg = "STOPPING=1"; break;
    case SERVICIO_DETENIDO:
      msg = "STOPPING=1\nSTATUS=Detenido (codigo " + std::to_string(codigo_salida) + ")";
      break;
    default: return 0;  // start pending: systemd waits for READY=1 anyway
  }
  const int r = sd_notify(0, msg.c_str());
  if (r < 0) return fija_error_sistema(-r, "sd_notify");
  return 0;
}

}  // namespace ZEV
