// Parametros: the defaults table and the "PARAMETROS" dump.
#include "agent/service/parametros.h"

#include <cerrno>
#include <climits>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "agent/config/configuracion.h"
#include "libqor/log/qor_log.h"

namespace {

// A key of connection n: the prefix followed by n in decimal.
std::string clave_n(const char* prefijo, int n) { return prefijo + std::to_string(n); }

// Stores `valor` under `clave` when the key reads as "0" (missing or "0").
void por_defecto(Configuracion& c, const char* seccion, const std::string& clave, const std::string& valor) {
  // The store is written only when the key reads as "0", so a configured value is never replaced
  // here. A default that is itself "0" leaves the key reading the same as before.
  if (c.get(seccion, clave.c_str()) == "0") c.set(seccion, clave.c_str(), valor.c_str());
}

// Appends formatted text to a fixed area, cutting what does not fit.
class Volcado {
 public:
  Volcado(char* destino, size_t capacidad) : d_(destino), cap_(capacidad) {
    // Terminates the area at once, so it reads as an empty string even if nothing is appended. A
    // capacity of zero is never written to.
    if (cap_) d_[0] = '\0';
  }
  void agrega(const char* formato, ...) __attribute__((format(printf, 2, 3))) {
    // Stops once only the terminator's place is left. The sum is on the left because cap_ - 1
    // would wrap around for a capacity of zero.
    if (usado_ + 1 >= cap_) return;
    va_list ap;
    va_start(ap, formato);
    int n = vsnprintf(d_ + usado_, cap_ - usado_, formato, ap);
    va_end(ap);
    // On a formatting error usado_ stays put, so the next call writes over whatever this one left.
    if (n < 0) return;
    usado_ += static_cast<size_t>(n);
    // vsnprintf returns the length the whole text needed, not what it wrote. With cap_ 10 and
    // usado_ 6, an 8-character text writes 3 characters and pushes usado_ to 14; it is pulled back
    // to 9, the terminator's index, and later calls return at once.
    if (usado_ >= cap_) usado_ = cap_ - 1;
  }

 private:
  char* d_;
  size_t cap_;
  size_t usado_ = 0;
};

// Source and target timing keys, in the order they are stored and dumped,
// with their defaults.
struct ClaveDefecto {
  // Either a prefix that clave_n() completes with the connection number, or, in kGenerales, the
  // whole key.
  const char* prefijo;
  const char* valor;
};
constexpr ClaveDefecto kTiemposSource[] = {
    {"MSEG_DELAY_SOURCE_", "1"},  {"MAX_MSG_SOURCE_", "10000"},   {"TRECONEXION_SOURCE_", "5"},
    {"TIME_QUEUE_SOURCE_", "10"}, {"TIMEOUT_LEC_SOURCE_", "30"}, {"TIMEOUT_ESC_SOURCE_", "30"},
};
constexpr ClaveDefecto kTiemposTarget[] = {
    {"MSEG_DELAY_TARGET_", "1"},  {"MAX_MSG_TARGET_", "10000"},   {"TRECONEXION_TARGET_", "5"},
    {"TIME_QUEUE_TARGET_", "10"}, {"TIMEOUT_LEC_TARGET_", "30"}, {"TIMEOUT_ESC_TARGET_", "30"},
};

}  // namespace

// Leaves a usable number of at least 65535 under the key. For example, "0" and "64k" become
// 655350, "8192" and "00" become 65535, and "200000" stays as it is.
void Parametros::completa_buffer(Configuracion& c, const char* seccion, const char* clave, QOR::qorLog* log) {
  std::string v = c.get(seccion, clave);
  if (v == "0") {
    c.set(seccion, clave, "655350");
    return;
  }
  // strtol sets errno on overflow but does not clear it on success, so an old error would make a
  // good number look bad.
  errno = 0;
  char* fin = nullptr;
  long n = std::strtol(v.c_str(), &fin, 10);
  // The empty text needs its own test, because strtol then stops at the terminator just as it does
  // after a full number. Trailing characters and values outside the int range are refused too.
  bool numero = !v.empty() && fin && *fin == '\0' && errno == 0 && n >= INT_MIN && n <= INT_MAX;
  if (!numero) {
    // Not a number: treated as a missing key.
    if (log) log->log(0, "%s no numerico [%s] se configura a 655350 para poder continuar\n", clave, v.c_str());
    c.set(seccion, clave, "655350");
    return;
  }
  if (n < 65535) {
    if (log) log->log(0, "%s menor a 65535 se configura a ese valor para poder continuar", clave);
    c.set(seccion, clave, "65535");
  }
}

void Parametros::completa_conexion(Configuracion& c, const char* s, int n, const char* host_defecto) {
  por_defecto(c, s, clave_n("CONEXION_", n), std::to_string(n));
  por_defecto(c, s, clave_n("CONEXION_MULT_", n), "0");
  por_defecto(c, s, clave_n("COMTYPESOURCE_", n), "0");
  // ROL carries no connection number, so one pass is enough to fill it for all connections.
  if (n == 1) por_defecto(c, s, "ROL", "MCAS");
  por_defecto(c, s, clave_n("ROLINTERNO_", n), "G");
  por_defecto(c, s, clave_n("ENCODESOURCE_", n), "EBCDIC");
  por_defecto(c, s, clave_n("TYPESOURCE_", n), "0");
  for (const ClaveDefecto& k : kTiemposSource) por_defecto(c, s, clave_n(k.prefijo, n), k.valor);
  por_defecto(c, s, clave_n("COMTYPETARGET_", n), "0");
  por_defecto(c, s, clave_n("ENCODETARGET_", n), "EBCDIC");
  por_defecto(c, s, clave_n("TYPETARGET_", n), "0");
  for (const ClaveDefecto& k : kTiemposTarget) por_defecto(c, s, clave_n(k.prefijo, n), k.valor);

  // The chain of host addresses: each one missing takes the one before it;
  // without IP_ZEV_1 all three take the default address.
  if (n == 1) {
    por_defecto(c, s, "IPSOURCE_1", "127.0.0.1");
    std::string ip1 = c.get(s, "IP_ZEV_1");
    if (ip1 != "0") {
      por_defecto(c, s, "IP_ZEV_2", ip1);
    } else {
      // These are plain stores, not por_defecto(), so without IP_ZEV_1 any configured IP_ZEV_2 or
      // IP_ZEV_3 is overwritten as well.
      c.set(s, "IP_ZEV_1", host_defecto);
      c.set(s, "IP_ZEV_2", host_defecto);
      c.set(s, "IP_ZEV_3", host_defecto);
    }
  } else if (n == 2) {
    // Relies on the pass for connection 1 having already filled IP_ZEV_2. With only IP_ZEV_1 = A
    // configured, pass 1 copies A to IP_ZEV_2 and this line carries it on to IP_ZEV_3; if IP_ZEV_2
    // = B is configured, IP_ZEV_3 takes B.
    por_defecto(c, s, "IP_ZEV_3", c.get(s, "IP_ZEV_2"));
  } else {
    por_defecto(c, s, "IP_ZEV_3", host_defecto);
  }
  por_defecto(c, s, clave_n("PORTTARGET_", n), "5700");
}

void Parametros::completa(Configuracion& c, const char* s, const char* host_defecto, QOR::qorLog* log) {
  static constexpr ClaveDefecto kGenerales[] = {
      {"DEBUG", "200"},       {"TEST", "0"},          {"VLOG", "10"},       {"LOGBUF", "2"},
      {"STARTTIME", "08:00:00"}, {"ENDTIME", "20:00:00"}, {"TIMEOUT", "30"}, {"ECHO_TEST", "0"},
      {"TIME_QUEUE", "30"},   {"TRECONEXION", "3"},   {"HOST_QUEUE_BUFFER_HIGH", "40960000"},
      {"HOST_QUEUE_BUFFER_LOW", "40480000"},          {"TCP_NODELAY", "1"}, {"TCP_KEEPALIVE", "1"},
      {"TCP_KEEPIDLE", "5"},  {"TCP_KEEPINTVL", "2"}, {"TCP_KEEPCNT", "5"},
  };
  for (const ClaveDefecto& k : kGenerales) por_defecto(c, s, k.prefijo, k.valor);
  completa_buffer(c, s, "TCP_SNDBUF", log);
  completa_buffer(c, s, "TCP_RCVBUF", log);
  por_defecto(c, s, "MAXT_ESPERA_CONEXION", "10");
  por_defecto(c, s, "CONEXIONES", "3");
  // Must run in ascending order, since each pass reads addresses left by the one before. The range
  // is fixed at 1 to 3 whatever CONEXIONES says.
  for (int n = 1; n <= 3; ++n) completa_conexion(c, s, n, host_defecto);
  por_defecto(c, s, "DEBUG_COMM", "0");
  por_defecto(c, s, "TMAX", "100");
  por_defecto(c, s, "MMAX", "50000");
}

// Reads the store as it stands and changes nothing in it, so defaults show up only if completa()
// ran before.
void Parametros::vuelca(Configuracion& c, const char* s, const char* verinfo, char* destino, size_t capacidad) {
  Volcado v(destino, capacidad);
  // The string returned by get() is a temporary that lives until the end of this statement, long
  // enough for agrega() to copy its text.
  auto linea = [&](const char* clave) { v.agrega("  %s=[%s] \n ", clave, c.get(s, clave).c_str()); };

  v.agrega("PARAMETROS [%s] \n ", s);
  v.agrega("  VERSION=[%s] \n ", verinfo);
  for (const char* k : {"TEST", "DEBUG", "VLOG", "LOGBUF", "STARTTIME", "ENDTIME", "HOST_QUEUE_BUFFER_HIGH",
                        "HOST_QUEUE_BUFFER_LOW", "CONEXIONES"})
    linea(k);

  // Per connection: a prefix completed with n, or a key shown as it is.
  struct Entrada {
    const char* clave;
    bool con_n;
  };
  // Keys with con_n false are looked up unchanged, so IPSOURCE_1 and ROL repeat with the same
  // value in every connection's block.
  static constexpr Entrada kPorConexion[] = {
      {"CONEXION_", true},           {"CONEXION_MULT_", true},      {"COMTYPESOURCE_", true},
      {"IPSOURCE_1", false},         {"PORTSOURCE_", true},         {"ROL", false},
      {"ROLINTERNO_", true},         {"ENCODESOURCE_", true},       {"TYPESOURCE_", true},
      {"MSEG_DELAY_SOURCE_", true},  {"MAX_MSG_SOURCE_", true},     {"TRECONEXION_SOURCE_", true},
      {"TIME_QUEUE_SOURCE_", true},  {"TIMEOUT_LEC_SOURCE_", true}, {"TIMEOUT_ESC_SOURCE_", true},
      {"COMTYPETARGET_", true},      {"IP_ZEV_", true},             {"PORTTARGET_", true},
      {"ENCODETARGET_", true},       {"TYPETARGET_", true},         {"MSEG_DELAY_TARGET_", true},
      {"MAX_MSG_TARGET_", true},     {"TRECONEXION_TARGET_", true}, {"TIME_QUEUE_TARGET_", true},
      {"HOST_QUEUE_BUFFER_TARGET_", true}, {"TIMEOUT_LEC_TARGET_", true}, {"TIMEOUT_ESC_TARGET_", true},
  };
  // The number of blocks follows the configured value; zero or a negative number prints none.
  int conexiones = c.get_int(s, "CONEXIONES");
  for (int n = 1; n <= conexiones; ++n)
    for (const Entrada& e : kPorConexion) linea(e.con_n ? clave_n(e.clave, n).c_str() : e.clave);

  for (const char* k : {"TIME_OUT", "MAXT_ESPERA_CONEXION", "TRECONEXION", "TIME_QUEUE", "HOST_QUEUE_BUFFER", "TMAX",
                        "MMAX", "ENCRYPTBLK", "TCP_KEEPALIVE", "TCP_NODELAY", "TCP_KEEPIDLE", "TCP_KEEPINTVL",
                        "TCP_KEEPCNT"})
    linea(k);
}
