/*
 * Turns the per-connection counters into Prometheus metric families, serves them over HTTP, and
 * reads the setting that says where to listen. Both outputs share one path: recoge() reads the
 * counters into a fresh set of families, which texto() serializes directly and the Colector hands
 * to the HTTP listener at each scrape. Nothing is kept between calls, so each result shows the
 * counters as they stand at that moment. lee_destino() has to succeed with an active Destino
 * before an Exposicion is built from it, since para_escucha() checks nothing.
 */
#include "agent/observa/metricas.h"

#include <arpa/inet.h>
#include <prometheus/collectable.h>
#include <prometheus/exposer.h>
#include <prometheus/metric_family.h>
#include <prometheus/text_serializer.h>

#include <cctype>
#include <cstdint>

#include "agent/config/contadores.h"

namespace Metricas {

namespace {

// The limit of five characters keeps std::stol in lee_destino() from throwing on overflow. It does
// not bound the port itself: "99999" passes here and is refused by the range check there.
bool solo_digitos(const std::string& s) {
  if (s.empty() || s.size() > 5) return false;
  // The cast matters because std::isdigit is undefined for negative values, which a plain char
  // above 127 can have.
  for (char c : s)
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  return true;
}

using prometheus::ClientMetric;
using prometheus::MetricFamily;
using prometheus::MetricType;
using Etiquetas = std::vector<ClientMetric::Label>;

// Builds the families in a fixed order; each add puts one sample.
class Familias {
 public:
  // Finds the family by name or adds it at the end. The help and type of the first call stay,
  // which is why later calls for the same name can pass an empty help. The reference is valid only
  // until the next new family, since push_back may move the vector, so callers use it at once.
  MetricFamily& familia(const char* nombre, const char* ayuda, MetricType tipo) {
    for (MetricFamily& f : familias_)
      if (f.name == nombre) return f;
    familias_.push_back(MetricFamily{nombre, ayuda, tipo, {}});
    return familias_.back();
  }
  void contador(const char* nombre, const char* ayuda, Etiquetas e, uint64_t v) {
    ClientMetric m;
    m.label = std::move(e);
    // Prometheus values are doubles, so a count is exact up to 2^53 and rounded beyond that.
    m.counter.value = static_cast<double>(v);
    familia(nombre, ayuda, MetricType::Counter).metric.push_back(std::move(m));
  }
  void medida(const char* nombre, const char* ayuda, Etiquetas e, double v) {
    ClientMetric m;
    m.label = std::move(e);
    m.gauge.value = v;
    familia(nombre, ayuda, MetricType::Gauge).metric.push_back(std::move(m));
  }
  // Moves the families out, so it is called once, after the last sample.
  std::vector<MetricFamily> saca() { return std::move(familias_); }

 private:
  std::vector<MetricFamily> familias_;
};

// Relaxed order is enough because each counter is read on its own. Values in one scrape need not
// match each other: a record may be counted before its bytes are.
uint64_t lee(const std::atomic<uint64_t>& c) { return c.load(std::memory_order_relaxed); }

// Every family, in the same order, for every connection.
std::vector<MetricFamily> recoge(const std::vector<Conexion>& conexiones) {
  // One set for all the connections, declared outside the loop, so that samples of the same name
  // share a family. With two connections, tramex_registros_total is one family with four samples:
  // two connections, two directions.
  Familias f;
  for (const Conexion& cx : conexiones) {
    const ContadoresConexion& c = Contadores::instancia().conexion(cx.numero);
    const std::string n = std::to_string(cx.numero);
    const auto con = [&n](const char* sentido) { return Etiquetas{{"conexion", n}, {"sentido", sentido}}; };
    const Etiquetas solo{{"conexion", n}};
    f.contador("tramex_registros_total", "Records relayed (heartbeats not counted)", con("al_host"),
               lee(c.registros_al_host));
    f.contador("tramex_registros_total", "", con("del_host"), lee(c.registros_del_host));
    f.contador("tramex_bytes_total", "Bytes written to and read from the host link", con("al_host"),
               lee(c.bytes_al_host));
    f.contador("tramex_bytes_total", "", con("del_host"), lee(c.bytes_del_host));
    f.contador("tramex_bloques_total", "Blocks of records sent to and received from the host", con("al_host"),
               lee(c.bloques_al_host));
    f.contador("tramex_bloques_total", "", con("del_host"), lee(c.bloques_del_host));
    const char* ayuda_bloques = "Bytes of those blocks before and after compression";
    f.contador("tramex_bytes_bloques_total", ayuda_bloques,
               Etiquetas{{"conexion", n}, {"forma", "plano"}, {"sentido", "al_host"}}, lee(c.bytes_planos_al_host));
    f.contador("tramex_bytes_bloques_total", "",
               Etiquetas{{"conexion", n}, {"forma", "comprimido"}, {"sentido", "al_host"}},
               lee(c.bytes_comprimidos_al_host));
    f.contador("tramex_bytes_bloques_total", "",
               Etiquetas{{"conexion", n}, {"forma", "comprimido"}, {"sentido", "del_host"}},
               lee(c.bytes_comprimidos_del_host));
    f.contador("tramex_bytes_bloques_total", "",
               Etiquetas{{"conexion", n}, {"forma", "plano"}, {"sentido", "del_host"}}, lee(c.bytes_planos_del_host));
    f.contador("tramex_latidos_total", "Heartbeats sent to and received from the host", con("al_host"),
               lee(c.latidos_al_host));
    f.contador("tramex_latidos_total", "", con("del_host"), lee(c.latidos_del_host));
    f.contador("tramex_host_conexiones_total", "Host links established", solo, lee(c.conexiones_host));
    f.contador("tramex_host_cambios_direccion_total", "Host links established on another address than the one before",
               solo, lee(c.cambios_direccion_host));
    f.medida("tramex_host_enlaces", "Host links up", solo, c.enlace_arriba.load(std::memory_order_relaxed));
    // Read once into a local, so the range check and the index below use the same value even if
    // the link changes address meanwhile. The number counts from 1 while the array counts from 0:
    // 2 picks host[1]. Outside 1..3 there is no sample at all. The sample's value is a constant 1,
    // as the information is in its labels.
    const int d = c.direccion_en_uso.load(std::memory_order_relaxed);
    if (d >= 1 && d <= 3)
      f.medida("tramex_host_direccion_en_uso", "The host address of the last link (IP_ZEV_n)",
               Etiquetas{{"conexion", n}, {"direccion", cx.host[d - 1]}, {"indice", std::to_string(d)},
                         {"puerto", cx.puerto}},
               1);
    f.contador("tramex_sesiones_abiertas_total", "Local client sessions opened", solo, lee(c.sesiones_abiertas));
    f.contador("tramex_sesiones_cerradas_total", "Local client sessions closed", solo, lee(c.sesiones_cerradas));
    f.medida("tramex_cola_al_host", "Blocks waiting for the session writer after its last take", solo,
             static_cast<double>(c.cola_al_host.load(std::memory_order_relaxed)));
    int64_t hora = 0;
    // The call has to come before the test, because it fills in hora. A time still at 0 means no
    // error to show, and the sample is left out.
    const std::string error = c.ultimo_error(hora);
    if (hora != 0)
      f.medida("tramex_ultimo_error_segundos", "When the last error happened (seconds since the epoch), with its text",
               Etiquetas{{"conexion", n}, {"texto", error}}, static_cast<double>(hora));
  }
  return f.saca();
}

}  // namespace

// Only an IPv6 address contains a colon, so that decides the brackets: "::1" with port 9100 gives
// "[::1]:9100".
std::string Destino::para_escucha() const {
  const bool v6 = direccion.find(':') != std::string::npos;
  return (v6 ? "[" + direccion + "]" : direccion) + ":" + std::to_string(puerto);
}

// The result is cleared first and filled only after every check has passed, so a failure leaves it
// inactive. An off setting also returns true, so callers must look at activo as well. On success
// `error` is left untouched.
bool lee_destino(const std::string& valor, Destino& d, std::string& error) {
  d = Destino();
  if (valor.empty() || valor == "0") return true;
  std::string direccion = "127.0.0.1", puerto = valor;
  // The last colon separates the port, so "[::1]:9100" splits into "[::1]" and "9100". Without
  // brackets, "::1:9100" leaves "::1", which goes to the IPv4 check and is refused; so is the
  // empty address of ":9100".
  const size_t dos_puntos = valor.rfind(':');
  if (dos_puntos != std::string::npos) {
    direccion = valor.substr(0, dos_puntos);
    puerto = valor.substr(dos_puntos + 1);
    if (direccion.size() >= 2 && direccion.front() == '[' && direccion.back() == ']') {
      direccion = direccion.substr(1, direccion.size() - 2);
      in6_addr a6;
      if (inet_pton(AF_INET6, direccion.c_str(), &a6) != 1) {
        error = "direccion IPv6 invalida [" + direccion + "]";
        return false;
      }
    } else {
      in_addr a4;
      if (inet_pton(AF_INET, direccion.c_str(), &a4) != 1) {
        error = "direccion invalida [" + direccion + "]";
        return false;
      }
    }
  }
  // Text that is not a number becomes 0, so the range check below refuses it together with ports
  // out of range.
  const long numero = solo_digitos(puerto) ? std::stol(puerto) : 0;
  if (numero < 1 || numero > 65535) {
    error = "puerto invalido [" + puerto + "]";
    return false;
  }
  d.activo = true;
  d.direccion = direccion;
  d.puerto = static_cast<int>(numero);
  return true;
}

std::string texto(const std::vector<Conexion>& conexiones) {
  return prometheus::TextSerializer().Serialize(recoge(conexiones));
}

// Holds its own constant copy of the connections, so the listener's thread can read them without a
// lock.
struct Exposicion::Colector : prometheus::Collectable {
  explicit Colector(std::vector<Conexion> c) : conexiones(std::move(c)) {}
  std::vector<MetricFamily> Collect() const override { return recoge(conexiones); }
  const std::vector<Conexion> conexiones;
};

// The collector is kept as a member because the Exposer holds only a weak reference to it.
// Listening starts before the collector is registered, so a scrape in between finds none of these
// metrics.
Exposicion::Exposicion(const Destino& destino, std::vector<Conexion> conexiones)
    : colector_(std::make_shared<Colector>(std::move(conexiones))),
      exposer_(new prometheus::Exposer(destino.para_escucha(), 1)) {
  exposer_->RegisterCollectable(colector_);
}

// Defined here because the header only declares Exposer, and unique_ptr needs the complete type to
// delete it.
Exposicion::~Exposicion() {
  // The listener's thread ends first: no scrape reads the counters after.
  exposer_.reset();
}

}  // namespace Metricas
