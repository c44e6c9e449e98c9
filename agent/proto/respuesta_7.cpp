/*
 * Builds and parses message 0007 in both directions, as presentation and as reply, and derives the
 * session key. Text is laid out in ASCII and converted to EBCDIC last; the readers convert first
 * and then cut fields at fixed offsets. The date that lee_respuesta_7 extracts has the
 * six-character form deriva_clave_sesion takes.
 */
#include "agent/proto/respuesta_7.h"

// Must precede md5.h, which declares the CryptoPP::Weak namespace used below only when this is
// defined.
#define CRYPTOPP_ENABLE_NAMESPACE_WEAK 1
#include <cryptopp/md5.h>

#include <cstdio>
#include <cstring>

#include "libqor/util/utilidades.h"

// A match does not make lee_respuesta_7 callable: that one reads up to byte 41, so its caller
// checks the length separately.
bool es_mensaje_7(const unsigned char* p, size_t n) {
  return n > 31 && p[27] == 0xF0 && p[28] == 0xF0 && p[29] == 0xF0 && p[30] == 0xF7;
}

void lee_respuesta_7(const unsigned char* p, Respuesta7& r) {
  ebcdic_a_ascii(p + 10, r.fecha, 6);
  r.fecha[6] = '\0';
  ebcdic_a_ascii(p + 31, r.sesion, 10);
  r.sesion[10] = '\0';
  ebcdic_a_ascii(p + 41, &r.cifrado, 1);
}

void construye_respuesta_7(unsigned char salida[LONGITUD_RESPUESTA_7], const char mercado[4],
                           const char fecha_hora[12], const char sesion[10], char cifrado) {
  char texto[LONGITUD_RESPUESTA_7];
  std::memcpy(texto, "0042", 4);
  std::memcpy(texto + 4, mercado, 4);
  std::memcpy(texto + 8, "00", 2);
  std::memcpy(texto + 10, fecha_hora, 12);
  std::memcpy(texto + 22, "000000007", 9);
  std::memcpy(texto + 31, sesion, 10);
  texto[41] = cifrado;
  texto[42] = '.';
  ascii_a_ebcdic(texto, salida, static_cast<int>(LONGITUD_RESPUESTA_7));
}

int construye_presentacion(unsigned char* salida, size_t capacidad, const char mercado[4],
                           const char fecha_hora[12], const char* version, const char agente_id[10]) {
  // The inputs carry no terminator, so zeroed copies one byte longer make them C strings.
  char m[5] = {}, f[13] = {}, a[11] = {};
  std::memcpy(m, mercado, 4);
  std::memcpy(f, fecha_hora, 12);
  std::memcpy(a, agente_id, 10);
  std::string texto = std::string("0000") + m + "00" + f + "000000007SST;" + (version ? version : "") + ";" + a + ";";
  const size_t largo = texto.size();
  // The extra byte is the full stop, added after the length is taken: a 12-character version gives
  // largo 59, digits "0059" and a return of 60.
  if (largo > 9999 || largo + 1 > capacidad) return -1;
  char digitos[5];
  std::snprintf(digitos, sizeof digitos, "%4.4d", static_cast<int>(largo));
  std::memcpy(&texto[0], digitos, 4);
  texto += '.';
  ascii_a_ebcdic(texto.data(), salida, static_cast<int>(texto.size()));
  return static_cast<int>(texto.size());
}

bool lee_presentacion(const unsigned char* p, size_t n, Presentacion& r) {
  // 35 fixed bytes, ";" + 10 + ";" + "." at the end.
  if (n < 35 + 13 || !es_mensaje_7(p, n)) return false;
  std::string t(n, '\0');
  ebcdic_a_ascii(p, &t[0], static_cast<int>(n));
  // The agent id is located from the end, so the version may itself contain ";".
  if (t.compare(31, 4, "SST;") != 0 || t[n - 1] != '.' || t[n - 2] != ';' || t[n - 13] != ';') return false;
  std::memcpy(r.mercado, t.data() + 4, 4);
  r.mercado[4] = '\0';
  std::memcpy(r.fecha_hora, t.data() + 10, 12);
  r.fecha_hora[12] = '\0';
  std::memcpy(r.agente_id, t.data() + n - 12, 10);
  r.agente_id[10] = '\0';
  r.version = t.substr(35, n - 13 - 35);
  return true;
}

void deriva_clave_sesion(const char* texto_fijo, const char fecha[6], unsigned char clave[LONGITUD_CLAVE_SESION]) {
  char semilla[16] = {};
  char f[7] = {};
  std::memcpy(f, fecha, 6);
  std::snprintf(semilla, sizeof semilla, "%s%s", texto_fijo ? texto_fijo : "", f);
  CryptoPP::Weak::MD5 md5;
  // Hashes all 16 bytes, zero padding included, so both ends must pad alike.
  md5.CalculateDigest(clave, reinterpret_cast<const CryptoPP::byte*>(semilla), sizeof semilla);
  std::memcpy(clave + 16, clave, 16);
  // The seed holds key material: leave nothing of it on the stack.
  volatile char* v = semilla;
  // Writing through volatile keeps the compiler from dropping these stores as dead.
  for (size_t i = 0; i < sizeof semilla; ++i) v[i] = 0;
}
