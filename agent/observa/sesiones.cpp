/*
 * Counts and announces the opening and closing of local client sessions. abierta() stores the
 * connection's record counts under the session's pointer, and cerrada() takes that entry out and
 * reports the difference. The mutex guards only the map; counters and journal events are handled
 * outside it.
 */
#include "agent/observa/sesiones.h"

#include <string>

#include "agent/config/contadores.h"
#include "agent/observa/diario.h"

void SesionesObservadas::abierta(const void* s, int puerto) {
  ContadoresConexion& c = Contadores::instancia().conexion(conexion_);
  suma(c.sesiones_abiertas);
  {
    std::lock_guard<std::mutex> g(mutex_);
    // An entry already stored under the same pointer is overwritten, so counting starts again from
    // here.
    vivas_[s] = Inicio{c.registros_al_host.load(std::memory_order_relaxed),
                       c.registros_del_host.load(std::memory_order_relaxed), puerto};
  }
  Diario::evento(LOG_INFO,
                 "Sesion de cliente local abierta en el puerto " + std::to_string(puerto) + " (conexion " +
                     std::to_string(conexion_) + ")",
                 conexion_, std::string(), puerto);
}

void SesionesObservadas::cerrada(const void* s) {
  Inicio inicio{};
  {
    std::lock_guard<std::mutex> g(mutex_);
    auto it = vivas_.find(s);
    // An unknown session, or a second close of the same one, is neither counted nor announced.
    if (it == vivas_.end()) return;
    inicio = it->second;
    vivas_.erase(it);
  }
  ContadoresConexion& c = Contadores::instancia().conexion(conexion_);
  suma(c.sesiones_cerradas);
  // With 100 records at the opening and 130 now, the session is reported with 30.
  const uint64_t al_host = c.registros_al_host.load(std::memory_order_relaxed) - inicio.al_host;
  const uint64_t del_host = c.registros_del_host.load(std::memory_order_relaxed) - inicio.del_host;
  Diario::evento(LOG_INFO,
                 "Sesion de cliente local cerrada en el puerto " + std::to_string(inicio.puerto) + " (conexion " +
                     std::to_string(conexion_) + "): " + std::to_string(al_host) + " registros al host, " +
                     std::to_string(del_host) + " del host",
                 conexion_, std::string(), inicio.puerto);
}

void SesionesObservadas::escuchando(int puerto) const {
  Diario::evento(LOG_INFO,
                 "Escuchando clientes locales en el puerto " + std::to_string(puerto) + " (conexion " +
                     std::to_string(conexion_) + ")",
                 conexion_, std::string(), puerto);
}
