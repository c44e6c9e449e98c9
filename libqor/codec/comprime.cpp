#include "libqor/codec/comprime.h"

#include "libqor/log/qor_log.h"

namespace {
constexpr int kTraza = 55;
}

void Comprime::set_log(QOR::qorLog* nuevo) {
  if (log && !nuevo) log->log(99, "LOGGING OFF...");
  if (!log && nuevo) nuevo->log(99, "LOGGING ON...");
  log = nuevo;
}

int Comprime::registrar(Compresion_i* codec) {
  if (!codec) return -1;
  return codecs.emplace(codec->codigo, codec).second ? 0 : -1;
}

namespace {

// Runs one allocating codec call. On success the codec's array is returned and
// its length replaces `longitud`; on failure `longitud` becomes 0 and the
// result is null.
template <class Llamada>
unsigned char* resultado(uint32_t& longitud, Llamada llamada) {
  unsigned char* salida = nullptr;
  uint32_t len_salida = 0;
  if (llamada(salida, len_salida) != 0) {
    longitud = 0;
    return nullptr;
  }
  longitud = len_salida;
  return salida;
}

}  // namespace

Compresion_i* Comprime::obtener(char codigo) const {
  auto it = codecs.find(codigo);
  return it == codecs.end() ? nullptr : it->second;
}

unsigned char* Comprime::comprimir(const unsigned char* entrada, uint32_t& longitud, char codigo) {
  if (log) log->log(kTraza, "Comprime::comprimir=>codigo=%c len_in=%d\n", codigo, static_cast<int>(longitud));
  Compresion_i* c = obtener(codigo);
  if (!c) return nullptr;
  unsigned char* salida = resultado(longitud, [&](unsigned char*& s, uint32_t& n) {
    return c->comprimir(s, n, entrada, longitud, true);
  });
  if (salida && log) log->log(kTraza, "Comprime::comprimir=>FIN, len_out=%d\n", static_cast<int>(longitud));
  return salida;
}

unsigned char* Comprime::comprimir(const unsigned char* const* piezas, const uint32_t* longitudes, int cantidad,
                                   uint32_t& longitud, char codigo) {
  if (log) log->log(kTraza, "Comprime::comprimir=>codigo=%c len_in=%d\n", codigo, static_cast<int>(longitud));
  Compresion_i* c = obtener(codigo);
  if (!c) return nullptr;
  unsigned char* salida = resultado(longitud, [&](unsigned char*& s, uint32_t& n) {
    return c->comprimir(s, n, piezas, longitudes, cantidad, true);
  });
  if (salida && log) log->log(kTraza, "Comprime::comprimir=>FIN, len_out=%d\n", static_cast<int>(longitud));
  return salida;
}

unsigned char* Comprime::descomprimir(const unsigned char* entrada, uint32_t& longitud, char codigo) {
  if (log) log->log(kTraza, "Comprime::descomprimir=>codigo=%c\n", codigo);
  Compresion_i* c = obtener(codigo);
  if (!c) return nullptr;
  unsigned char* salida = resultado(longitud, [&](unsigned char*& s, uint32_t& n) {
    return c->descomprimir(s, n, entrada, longitud, true);
  });
  if (salida && log) log->log(kTraza, "Comprime::descomprimir=>FIN\n");
  return salida;
}

int Comprime::comprimir_en(const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida,
                           uint32_t& len_salida, char codigo) {
  if (log) log->log(kTraza, "Comprime::comprimir=>codigo=%c len_in=%d\n", codigo, static_cast<int>(len_entrada));
  Compresion_i* c = obtener(codigo);
  if (!c) return -1;
  int rc = c->comprimir(salida, len_salida, entrada, len_entrada, false);
  if (rc == 0 && log) log->log(kTraza, "Comprime::comprimir=>FIN, len_out=%d\n", static_cast<int>(len_salida));
  return rc;
}

int Comprime::descomprimir_en(const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida,
                              uint32_t& len_salida, char codigo) {
  if (log) log->log(kTraza, "Comprime::descomprimir=>codigo=%c\n", codigo);
  Compresion_i* c = obtener(codigo);
  if (!c) return -1;
  int rc = c->descomprimir(salida, len_salida, entrada, len_entrada, false);
  if (rc == 0 && log) log->log(kTraza, "Comprime::descomprimir=>FIN\n");
  return rc;
}
