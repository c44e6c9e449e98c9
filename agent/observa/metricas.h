// Metricas - the per-connection counters (agent/config/contadores.h) shown
// in Prometheus' text format at http://ADDRESS:PORT/metrics, the address and
// port named by METRICAS of the agent's section.
//
// The HTTP side is prometheus-cpp's Exposer (its own listener thread); at
// each scrape a Collectable reads the counters' atomics, so the relaying
// threads never wait for a scrape. The metric names are listed in the README.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace prometheus {
class Exposer;
}

namespace Metricas {

// What METRICAS says.
struct Destino {
  bool activo = false;
  std::string direccion;  // numeric IPv4, or IPv6 without brackets
  int puerto = 0;
  // As civetweb takes it: "127.0.0.1:9100", "[::1]:9100".
  std::string para_escucha() const;
};

// Reads METRICAS: missing ("" or "0") -> off; "PORT" -> 127.0.0.1:PORT;
// "ADDRESS:PORT" with a numeric IPv4 address, or "[IPV6]:PORT"; the port
// 1..65535 in digits. False (with `error` set, `d` off) for anything else.
bool lee_destino(const std::string& valor, Destino& d, std::string& error);

// One configured connection as the metrics label it.
struct Conexion {
  int numero = 0;
  std::string host[3];  // IP_ZEV_1..3 as configured
  std::string puerto;   // PORTTARGET_n as configured
};

// The Prometheus text the endpoint serves for `conexiones` (also what the
// tests compare).
std::string texto(const std::vector<Conexion>& conexiones);

// The endpoint: serves /metrics until destroyed.
class Exposicion {
 public:
  // Throws std::exception (with the reason) when the address cannot be bound.
  Exposicion(const Destino& destino, std::vector<Conexion> conexiones);
  ~Exposicion();
  Exposicion(const Exposicion&) = delete;
  Exposicion& operator=(const Exposicion&) = delete;

 private:
  struct Colector;
  std::shared_ptr<Colector> colector_;
  std::unique_ptr<prometheus::Exposer> exposer_;
};

}  // namespace Metricas
