/*
 * Runs the forward and reverse operations on a codec that the caller has already looked up, and
 * turns the codec's return code into the result of the front. The allocating calls go through
 * resultado(), which holds the output in locals until the code is known, while ida_en() and
 * vuelta_en() let the codec write into the caller's buffer and pass its code on. Each operation
 * traces its entry before testing the codec, so a request for an unregistered code still shows in
 * the log.
 */
#include "libqor/codec/registro_codecs.h"

#include <cstdio>

#include "libqor/log/qor_log.h"

namespace {

constexpr int kTraza = 55;

// Runs one allocating codec call. On success the codec's array is returned and
// its length replaces `longitud`; on failure `longitud` becomes 0, the result
// is null and the code is in `rc`.
template <class Llamada>
unsigned char* resultado(uint32_t& longitud, int& rc, Llamada llamada) {
  // Locals are needed because the one-buffer lambdas read `longitud` as the input length during
  // the call. With 100 bytes in and 40 out, it stays 100 until the codec returns and only then
  // becomes 40.
  unsigned char* salida = nullptr;
  uint32_t len_salida = 0;
  rc = llamada(salida, len_salida);
  if (rc != 0) {
    longitud = 0;
    return nullptr;
  }
  longitud = len_salida;
  return salida;
}

}  // namespace

void Registro_base::set_log(QOR::qorLog* nuevo) {
  // Both tests look at the old `log`, so they must come before the assignment. Replacing one log
  // by another writes neither line.
  if (log && !nuevo) log->log(99, "LOGGING OFF...");
  if (!log && nuevo) nuevo->log(99, "LOGGING ON...");
  log = nuevo;
}

unsigned char* Registro_base::ida(Codec_i* c, const unsigned char* entrada, uint32_t& longitud, char codigo) {
  if (log) log->log(kTraza, "%s=>codigo=%c len_in=%d\n", textos_.ida, codigo, static_cast<int>(longitud));
  // Leaves before resultado() runs, since that would set `longitud` to 0 on failure.
  if (!c) return nullptr;
  int rc;
  unsigned char* salida = resultado(longitud, rc, [&](unsigned char*& s, uint32_t& n) {
    return c->ida(s, n, entrada, longitud, true);
  });
  if (rc != 0 && textos_.falla_ida) fprintf(stderr, "%s=>%d\n", textos_.falla_ida, rc);
  if (rc == 0 && log) log->log(kTraza, "%s=>FIN, len_out=%d\n", textos_.ida, static_cast<int>(longitud));
  return salida;
}

unsigned char* Registro_base::ida(Codec_i* c, const unsigned char* const* piezas, const uint32_t* longitudes,
                                  int cantidad, uint32_t& longitud, char codigo) {
  // On entry `longitud` serves only this trace; the codec takes its input sizes from `longitudes`.
  if (log) log->log(kTraza, "%s=>codigo=%c len_in=%d\n", textos_.ida, codigo, static_cast<int>(longitud));
  if (!c) return nullptr;
  int rc;
  unsigned char* salida = resultado(longitud, rc, [&](unsigned char*& s, uint32_t& n) {
    return c->ida(s, n, piezas, longitudes, cantidad, true);
  });
  if (rc == 0 && log) log->log(kTraza, "%s=>FIN, len_out=%d\n", textos_.ida, static_cast<int>(longitud));
  return salida;
}

unsigned char* Registro_base::vuelta(Codec_i* c, const unsigned char* entrada, uint32_t& longitud, char codigo) {
  if (log) log->log(kTraza, "%s=>codigo=%c\n", textos_.vuelta, codigo);
  if (!c) return nullptr;
  int rc;
  unsigned char* salida = resultado(longitud, rc, [&](unsigned char*& s, uint32_t& n) {
    return c->vuelta(s, n, entrada, longitud, true);
  });
  if (rc != 0 && textos_.falla_vuelta) fprintf(stderr, "%s=>%d\n", textos_.falla_vuelta, rc);
  if (rc == 0 && log) log->log(kTraza, "%s=>FIN\n", textos_.vuelta);
  return salida;
}

int Registro_base::ida_en(Codec_i* c, const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida,
                          uint32_t& len_salida, char codigo) {
  if (log) log->log(kTraza, "%s=>codigo=%c len_in=%d\n", textos_.ida, codigo, static_cast<int>(len_entrada));
  if (!c) return -1;
  // `len_salida` goes in as the capacity and comes back as the length, so the end trace below must
  // follow the call.
  int rc = c->ida(salida, len_salida, entrada, len_entrada, false);
  if (rc != 0 && textos_.falla_ida) fprintf(stderr, "%s=>%d\n", textos_.falla_ida, rc);
  if (rc == 0 && log) log->log(kTraza, "%s=>FIN, len_out=%d\n", textos_.ida, static_cast<int>(len_salida));
  return rc;
}

int Registro_base::vuelta_en(Codec_i* c, const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida,
                             uint32_t& len_salida, char codigo) {
  if (log) log->log(kTraza, "%s=>codigo=%c\n", textos_.vuelta, codigo);
  if (!c) return -1;
  int rc = c->vuelta(salida, len_salida, entrada, len_entrada, false);
  if (rc != 0 && textos_.falla_vuelta) fprintf(stderr, "%s=>%d\n", textos_.falla_vuelta, rc);
  if (rc == 0 && log) log->log(kTraza, "%s=>FIN\n", textos_.vuelta);
  return rc;
}
