#include "agent/proto/unidad.h"

#include <cstring>

#include "libqor/util/utilidades.h"

const unsigned char LATIDO[LONGITUD_LATIDO] = {0xF0, 0xF0, 0xF0, 0xF1, 0x09};

namespace {

constexpr unsigned char SOH = 0x01;

inline bool digito_ebcdic(unsigned char c) { return c >= 0xF0 && c <= 0xF9; }

}  // namespace

int valor_digitos(const unsigned char* p) {
  // Fast path: four EBCDIC digits, the form every well-formed unit carries.
  if (digito_ebcdic(p[0]) && digito_ebcdic(p[1]) && digito_ebcdic(p[2]) && digito_ebcdic(p[3]))
    return (p[0] - 0xF0) * 1000 + (p[1] - 0xF0) * 100 + (p[2] - 0xF0) * 10 + (p[3] - 0xF0);
  // Anything else: the general rule (table, then the numeric field rule).
  unsigned char ascii[4];
  ebcdic_a_ascii(p, ascii, 4);
  return campo_a_entero(ascii, 4);
}

bool es_latido(const unsigned char* p) { return p[4] == 0x09 && valor_digitos(p) == 1; }

int mide_unidad(const unsigned char* p, size_t n, Unidad& u) {
  if (n < PREFIJO_UNIDAD) return UNIDAD_INCOMPLETA;
  const int valor = valor_digitos(p);
  const unsigned char b4 = p[4];
  if (valor == 1 && b4 == 0x09) {
    u.clase = ClaseUnidad::latido;
    u.longitud = LONGITUD_LATIDO;
    u.tipo_bloque = 0;
    return static_cast<int>(LONGITUD_LATIDO);
  }
  if (b4 >= 1 && b4 <= 3) {
    if (valor < static_cast<int>(PREFIJO_UNIDAD)) return UNIDAD_INVALIDA;
    u.clase = ClaseUnidad::bloque;
    u.longitud = static_cast<size_t>(valor);
    u.tipo_bloque = b4;
    return valor;
  }
  // A record: L + 1 bytes, and it must at least hold its five-byte prefix.
  if (valor + 1 < static_cast<int>(PREFIJO_UNIDAD)) return UNIDAD_INVALIDA;
  u.clase = ClaseUnidad::registro;
  u.longitud = static_cast<size_t>(valor) + 1;
  u.tipo_bloque = 0;
  return valor + 1;
}

int siguiente_unidad(const unsigned char* p, size_t n, Unidad& u) {
  const int r = mide_unidad(p, n, u);
  if (r > 0 && static_cast<size_t>(r) > n) return UNIDAD_INCOMPLETA;
  return r;
}

int escribe_digitos(unsigned char* p, int valor) {
  if (valor < 0 || valor > 9999) return -1;
  p[0] = static_cast<unsigned char>(0xF0 + valor / 1000);
  p[1] = static_cast<unsigned char>(0xF0 + valor / 100 % 10);
  p[2] = static_cast<unsigned char>(0xF0 + valor / 10 % 10);
  p[3] = static_cast<unsigned char>(0xF0 + valor % 10);
  return 0;
}

int escribe_prefijo_bloque(unsigned char* p, int total, unsigned char tipo) {
  if (total < static_cast<int>(PREFIJO_UNIDAD) || total > MAX_BLOQUE) return -1;
  escribe_digitos(p, total);
  p[4] = tipo;
  return 0;
}

void construye_primer_mensaje(unsigned char salida[LONGITUD_PRIMER_MENSAJE], const char agente[4]) {
  char texto[LONGITUD_PRIMER_MENSAJE];
  std::memcpy(texto, "00090", 5);
  std::memcpy(texto + 5, agente, 4);
  texto[9] = '.';
  ascii_a_ebcdic(texto, salida, static_cast<int>(LONGITUD_PRIMER_MENSAJE));
}

int longitud_fix(const unsigned char cabecera[CABECERA_FIX], bool* es_bloque) {
  const bool bloque = cabecera[4] == 1;
  if (es_bloque) *es_bloque = bloque;
  if (bloque) return campo_a_entero(cabecera, 4);

  // The body-length field starts at byte 10 and must end with an SOH inside
  // the header; a zero byte ends the text first.
  const unsigned char* inicio = cabecera + 10;
  const unsigned char* fin = cabecera + CABECERA_FIX;
  const unsigned char* soh = nullptr;
  for (const unsigned char* q = inicio; q < fin && *q != 0; ++q) {
    if (*q == SOH) {
      soh = q;
      break;
    }
  }
  if (!soh) return UNIDAD_INVALIDA;
  // The field is cut at its first "=" (empty pieces are skipped, as a token
  // scan does); the value is the next piece.
  const unsigned char* q = inicio;
  while (q < soh && *q == '=') ++q;
  while (q < soh && *q != '=') ++q;
  if (q >= soh) return UNIDAD_INVALIDA;
  while (q < soh && *q == '=') ++q;
  const unsigned char* valor = q;
  while (q < soh && *q != '=') ++q;
  const int n = static_cast<int>(q - valor);
  if (n == 0) return UNIDAD_INVALIDA;
  const int k = n < 4 ? n : 4;
  // Fast path: up to four ASCII digits, the form every message carries.
  int g = 0;
  for (int i = 0; i < k && g >= 0; ++i) g = valor[i] >= '0' && valor[i] <= '9' ? g * 10 + (valor[i] - '0') : -1;
  if (g < 0) {
    // Anything else: the numeric field rule.
    unsigned char digitos[4] = {0, 0, 0, 0};
    std::memcpy(digitos, valor, static_cast<size_t>(k));
    g = campo_a_entero(digitos, 4);
  }
  return g + n + static_cast<int>(CABECERA_FIX);
}

int siguiente_unidad_fix(const unsigned char* p, size_t n, bool* es_bloque) {
  if (n < CABECERA_FIX) return UNIDAD_INCOMPLETA;
  const int total = longitud_fix(p, es_bloque);
  if (!fix_valida(total)) return UNIDAD_INVALIDA;
  if (static_cast<size_t>(total) > n) return UNIDAD_INCOMPLETA;
  return total;
}

int cuenta_unidades_fix(const unsigned char* p, size_t n) {
  int cuantas = 0;
  size_t off = 0;
  while (off < n) {
    const int l = siguiente_unidad_fix(p + off, n - off, nullptr);
    ++cuantas;
    if (l <= 0) break;
    off += static_cast<size_t>(l);
  }
  return cuantas;
}
