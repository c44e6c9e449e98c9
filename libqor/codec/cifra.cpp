#include "libqor/codec/cifra.h"

#include <cstdio>

#include "libqor/log/qor_log.h"

namespace {
constexpr int kTraza = 55;
}

void Cifra::set_log(QOR::qorLog* nuevo) {
  if (log && !nuevo) log->log(99, "LOGGING OFF...");
  if (!log && nuevo) nuevo->log(99, "LOGGING ON...");
  log = nuevo;
}

int Cifra::registrar(Cifrado_i* cifrado) {
  if (!cifrado) return -1;
  return codecs.emplace(cifrado->codigo, cifrado).second ? 0 : -1;
}

Cifrado_i* Cifra::obtener(char codigo) const {
  auto it = codecs.find(codigo);
  return it == codecs.end() ? nullptr : it->second;
}

unsigned char* Cifra::cifrar(const unsigned char* entrada, uint32_t& longitud, char codigo) {
  if (log) log->log(kTraza, "Cifra::cifrar=>codigo=%c len_in=%d\n", codigo, static_cast<int>(longitud));
  Cifrado_i* c = obtener(codigo);
  if (!c) return nullptr;
  unsigned char* salida = nullptr;
  uint32_t len_salida = 0;
  int rc = c->encriptar(salida, len_salida, entrada, longitud, true);
  if (rc != 0) {
    fprintf(stderr, "Cifra::cifra()=>%d\n", rc);
    longitud = 0;
    return nullptr;
  }
  longitud = len_salida;
  if (log) log->log(kTraza, "Cifra::cifrar=>FIN, len_out=%d\n", static_cast<int>(len_salida));
  return salida;
}

unsigned char* Cifra::cifrar(const unsigned char* const* piezas, const uint32_t* longitudes, int cantidad,
                             uint32_t& longitud, char codigo) {
  if (log) log->log(kTraza, "Cifra::cifrar=>codigo=%c len_in=%d\n", codigo, static_cast<int>(longitud));
  Cifrado_i* c = obtener(codigo);
  if (!c) return nullptr;
  unsigned char* salida = nullptr;
  uint32_t len_salida = 0;
  if (c->encriptar(salida, len_salida, piezas, longitudes, cantidad, true) != 0) {
    longitud = 0;
    return nullptr;
  }
  longitud = len_salida;
  if (log) log->log(kTraza, "Cifra::cifrar=>FIN, len_out=%d\n", static_cast<int>(len_salida));
  return salida;
}

unsigned char* Cifra::descifrar(const unsigned char* entrada, uint32_t& longitud, char codigo) {
  if (log) log->log(kTraza, "Cifra::descifrar=>codigo=%c\n", codigo);
  Cifrado_i* c = obtener(codigo);
  if (!c) return nullptr;
  unsigned char* salida = nullptr;
  uint32_t len_salida = 0;
  int rc = c->desencriptar(salida, len_salida, entrada, longitud, true);
  if (rc != 0) {
    fprintf(stderr, "Cifra::descifra()=>%d\n", rc);
    longitud = 0;
    return nullptr;
  }
  longitud = len_salida;
  if (log) log->log(kTraza, "Cifra::descifrar=>FIN\n");
  return salida;
}

int Cifra::cifrar_en(const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida,
                     uint32_t& len_salida, char codigo) {
  if (log) log->log(kTraza, "Cifra::cifrar=>codigo=%c len_in=%d\n", codigo, static_cast<int>(len_entrada));
  Cifrado_i* c = obtener(codigo);
  if (!c) return -1;
  int rc = c->encriptar(salida, len_salida, entrada, len_entrada, false);
  if (rc != 0)
    fprintf(stderr, "Cifra::cifra()=>%d\n", rc);
  else if (log)
    log->log(kTraza, "Cifra::cifrar=>FIN, len_out=%d\n", static_cast<int>(len_salida));
  return rc;
}

int Cifra::descifrar_en(const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida,
                        uint32_t& len_salida, char codigo) {
  if (log) log->log(kTraza, "Cifra::descifrar=>codigo=%c\n", codigo);
  Cifrado_i* c = obtener(codigo);
  if (!c) return -1;
  int rc = c->desencriptar(salida, len_salida, entrada, len_entrada, false);
  if (rc != 0)
    fprintf(stderr, "Cifra::descifra()=>%d\n", rc);
  else if (log)
    log->log(kTraza, "Cifra::descifrar=>FIN\n");
  return rc;
}
