/*
 * Turns one configuration section into the typed settings of a connection. A single pass reads the
 * keys, applies defaults and limits, and returns the whole set by value; later lookups by option
 * name or as a number use that copy and do not go back to the store.
 */
#include "agent/config/ajustes_conexion.h"

#include <cstdlib>
#include <cstring>

#include "agent/config/configuracion.h"

namespace {

ValorAjuste valor(Configuracion& cfg, const char* seccion, const char* clave) {
  ValorAjuste v;
  // The store answers "" for a missing key only when asked so; an existing
  // key whose text is "" reads "" both ways.
  v.texto = cfg.get(seccion, clave, true);
  // A missing key reads "" and then "0", so it is absent; a stored "" reads "" twice, so it is
  // present. A stored "0" is already non-empty in the first read and needs no second one.
  v.presente = !v.texto.empty() || cfg.get(seccion, clave, false) != "0";
  return v;
}

}  // namespace

int ValorAjuste::entero() const { return presente ? std::atoi(texto.c_str()) : 0; }

const ValorAjuste* OpcionesSocket::valor(const char* nombre) const {
  struct Entrada {
    const char* nombre;
    const ValorAjuste OpcionesSocket::*campo;
  };
  // The table holds member pointers, not values, so one static copy serves every object. The
  // pointer returned below refers to a field of this object and must not outlive it.
  static const Entrada kEntradas[] = {
      {"TCP_SNDBUF", &OpcionesSocket::sndbuf},       {"TCP_RCVBUF", &OpcionesSocket::rcvbuf},
      {"TCP_KEEPALIVE", &OpcionesSocket::keepalive}, {"TCP_NODELAY", &OpcionesSocket::nodelay},
      {"TCP_KEEPIDLE", &OpcionesSocket::keepidle},   {"TCP_KEEPINTVL", &OpcionesSocket::keepintvl},
      {"TCP_KEEPCNT", &OpcionesSocket::keepcnt},
  };
  for (const Entrada& e : kEntradas)
    if (std::strcmp(e.nombre, nombre) == 0) return &(this->*e.campo);
  return nullptr;
}

AjustesConexion AjustesConexion::lee(Configuracion& cfg, const char* seccion, int conexion) {
  AjustesConexion a;
  a.seccion = seccion;
  a.conexion = conexion;
  const std::string n = std::to_string(conexion);

  a.mmax = cfg.get_int(seccion, "MMAX");
  if (a.mmax <= 0) a.mmax = 50000;
  // A missing TMAX or 0 gives 0 local and 100 host; -5 gives the same pair, and 250 gives 250 for
  // both.
  const int tmax = cfg.get_int(seccion, "TMAX");
  a.tmax_local = tmax < 0 ? 0 : tmax;
  a.tmax_host = tmax <= 0 ? 100 : tmax;
  a.time_queue = cfg.get_int(seccion, "TIME_QUEUE");
  a.timeout = cfg.get_int(seccion, "TIMEOUT");
  a.rol = cfg.get(seccion, "ROL");
  a.test = cfg.get_int(seccion, "TEST");
  a.treconexion = cfg.get_int(seccion, "TRECONEXION");
  a.debug_comm = cfg.get_int(seccion, "DEBUG_COMM") > 0;
  a.clave_sesion_texto = cfg.get(seccion, "CLAVE_SESION_TEXTO");
  a.cola_alta = cfg.get_int(seccion, "HOST_QUEUE_BUFFER_HIGH");
  a.cola_baja = cfg.get_int(seccion, "HOST_QUEUE_BUFFER_LOW");

  OpcionesSocket& s = a.socket;
  s.seccion = seccion;
  s.sndbuf = valor(cfg, seccion, "TCP_SNDBUF");
  s.rcvbuf = valor(cfg, seccion, "TCP_RCVBUF");
  s.keepalive = valor(cfg, seccion, "TCP_KEEPALIVE");
  s.nodelay = valor(cfg, seccion, "TCP_NODELAY");
  s.keepidle = valor(cfg, seccion, "TCP_KEEPIDLE");
  s.keepintvl = valor(cfg, seccion, "TCP_KEEPINTVL");
  s.keepcnt = valor(cfg, seccion, "TCP_KEEPCNT");

  // The local address key is the same for every connection; only the port keys carry the
  // connection number, so connection 2 reads PORTSOURCE_2 and PORTTARGET_2.
  a.ip_local = cfg.get(seccion, "IPSOURCE_1");
  a.puerto_local = cfg.get(seccion, ("PORTSOURCE_" + n).c_str());
  for (int i = 0; i < 3; ++i) a.ip_host[i] = cfg.get(seccion, ("IP_ZEV_" + std::to_string(i + 1)).c_str());
  a.puerto_host = cfg.get(seccion, ("PORTTARGET_" + n).c_str());
  a.horario = Horario::de_config(cfg, seccion);
  return a;
}
