#include "libqor/util/utilidades.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <sys/time.h>

// Rows: high digit of the EBCDIC byte; columns: low digit.
constexpr unsigned char tabla_ebcdic_a_ascii[256] = {
    0x00, 0x01, 0x02, 0x03, 0x9C, 0x09, 0x86, 0x7F, 0x97, 0x8D, 0x8E, 0x0B, 0x0C, 0x0D, 0x0E, 0x0F,
    0x10, 0x11, 0x12, 0x13, 0x9D, 0x85, 0x08, 0x87, 0x18, 0x19, 0x92, 0x8F, 0x1C, 0x1D, 0x1E, 0x1F,
    0x80, 0x81, 0x82, 0x83, 0x84, 0x0A, 0x17, 0x1B, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x05, 0x06, 0x07,
    0x90, 0x91, 0x16, 0x93, 0x94, 0x95, 0x96, 0x04, 0x98, 0x99, 0x9A, 0x9B, 0x14, 0x15, 0x9E, 0x1A,
    0x20, 0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0x5B, 0x2E, 0x3C, 0x28, 0x2B, 0x21,
    0x26, 0xA9, 0xAA, 0xAB, 0xAC, 0xAD, 0xAE, 0xAF, 0xB0, 0xB1, 0x5D, 0x24, 0x2A, 0x29, 0x3B, 0x5E,
    0x2D, 0x2F, 0xB2, 0xB3, 0xB4, 0xB5, 0xB6, 0xB7, 0xB8, 0xB9, 0x7C, 0x2C, 0x25, 0x5F, 0x3E, 0x3F,
    0xBA, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xC0, 0xC1, 0xC2, 0x60, 0x3A, 0x23, 0x40, 0x27, 0x3D, 0x22,
    0xC3, 0x61, 0x62, 0x63, 0x64, 0x65, 0x66, 0x67, 0x68, 0x69, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9,
    0xCA, 0x6A, 0x6B, 0x6C, 0x6D, 0x6E, 0x6F, 0x70, 0x71, 0x72, 0xCB, 0xCC, 0xCD, 0xCE, 0xCF, 0xD0,
    0xD1, 0x7E, 0x73, 0x74, 0x75, 0x76, 0x77, 0x78, 0x79, 0x7A, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6, 0xD7,
    0xD8, 0xD9, 0xDA, 0xDB, 0xDC, 0xDD, 0xDE, 0xDF, 0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7,
    0x7B, 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0xE8, 0xE9, 0xEA, 0xEB, 0xEC, 0xED,
    0x7D, 0x4A, 0x4B, 0x4C, 0x4D, 0x4E, 0x4F, 0x50, 0x51, 0x52, 0xEE, 0xEF, 0xF0, 0xF1, 0xF2, 0xF3,
    0x5C, 0x9F, 0x53, 0x54, 0x55, 0x56, 0x57, 0x58, 0x59, 0x5A, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9,
    0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0xFA, 0xFB, 0xFC, 0xFD, 0xFE, 0xFF,
};

namespace {

// The ASCII -> EBCDIC table is built from the one above, so the two cannot
// disagree; `biyectiva` is false when some ASCII value is reached twice.
struct Inversa {
  unsigned char bytes[256] = {};
  bool biyectiva = true;
};

constexpr Inversa invierte(const unsigned char (&tabla)[256]) {
  Inversa r;
  bool visto[256] = {};
  for (int e = 0; e < 256; ++e) {
    if (visto[tabla[e]]) r.biyectiva = false;
    visto[tabla[e]] = true;
    r.bytes[tabla[e]] = static_cast<unsigned char>(e);
  }
  return r;
}

constexpr Inversa kAsciiAEbcdic = invierte(tabla_ebcdic_a_ascii);
static_assert(kAsciiAEbcdic.biyectiva, "the EBCDIC table must map onto every ASCII value once");

}  // namespace

const unsigned char (&tabla_ascii_a_ebcdic)[256] = kAsciiAEbcdic.bytes;

namespace {

int convierte(const unsigned char* tabla, const void* origen, void* destino, int longitud) {
  if (longitud <= 0 || !origen || !destino) return 0;
  const unsigned char* s = static_cast<const unsigned char*>(origen);
  unsigned char* d = static_cast<unsigned char*>(destino);
  for (int i = 0; i < longitud; ++i) d[i] = tabla[s[i]];
  return longitud;
}

// Decimal value of the characters at 1-based positions [desde, hasta] of
// `texto`; reading stops at the first non-digit or at the end of the text.
int digitos(const char* texto, int desde, int hasta) {
  size_t n = strlen(texto);
  int v = 0;
  for (int p = desde; p <= hasta; ++p) {
    if (static_cast<size_t>(p) > n) break;
    char c = texto[p - 1];
    if (c < '0' || c > '9') break;
    v = v * 10 + (c - '0');
  }
  return v;
}

}  // namespace


FechaHora fecha_hora_local(time_t segundos, int microsegundo) {
  struct tm tmv;
  localtime_r(&segundos, &tmv);
  FechaHora f;
  f.anio = tmv.tm_year + 1900;
  f.mes = tmv.tm_mon + 1;
  f.dia = tmv.tm_mday;
  f.hora = tmv.tm_hour;
  f.minuto = tmv.tm_min;
  f.segundo = tmv.tm_sec;
  f.microsegundo = microsegundo;
  f.milisegundo = f.microsegundo / 1000;
  f.dia_semana = tmv.tm_wday;
  return f;
}

FechaHora ahora_local() {
  struct timeval tv;
  gettimeofday(&tv, nullptr);
  return fecha_hora_local(tv.tv_sec, static_cast<int>(tv.tv_usec));
}

void fecha_hora_texto(const FechaHora& t, char* destino, size_t size) {
  snprintf(destino, size, "%.2d/%.2d/%.4d-%.2d:%.2d:%.2d", t.dia, t.mes, t.anio, t.hora, t.minuto,
           t.segundo);
}

std::string fecha_hora_texto() {
  char b[64];
  fecha_hora_texto(ahora_local(), b, sizeof b);
  return b;
}

std::string errno_texto(int numero) {
  char msg[128];
  // GNU strerror_r may return a static text instead of filling the buffer.
  const char* t = strerror_r(numero, msg, sizeof msg);
  char corto[128];
  snprintf(corto, sizeof corto, "%s", t ? t : "");
  char b[200];
  snprintf(b, sizeof b, "ERRNO=%d [%s]", numero, corto);
  return b;
}

std::string errno_texto() { return errno_texto(errno); }

std::string entorno(const char* nombre, const char* defecto) {
  const char* v = nombre ? getenv(nombre) : nullptr;
  std::string r = v ? v : (defecto ? defecto : "");
  if (r.size() > 127) r.resize(127);
  return r;
}

std::string nombre_base(const std::string& ruta) {
  size_t p = ruta.find_last_of("/\\");
  return p == std::string::npos ? ruta : ruta.substr(p + 1);
}

bool iguales(const char* a, const char* b) {
  if (!a || !b) return a == b;
  return strcmp(a, b) == 0;
}

int lee_linea(char* buffer, int size, FILE* archivo) {
  if (!buffer || size < 2 || !archivo) return -1;
  if (!fgets(buffer, size, archivo)) return -1;
  return static_cast<int>(strlen(buffer));
}

int segundos_del_dia() {
  // mktime() reloads the time-zone setting on every call (with TZ unset it
  // frees and copies its name each time) under the C library's own lock,
  // which the thread checker cannot see; several task threads call this, so
  // the calls are serialised here where it can. One call a second or less.
  static std::mutex mtx;
  time_t ahora = time(nullptr);
  struct tm t;
  localtime_r(&ahora, &t);
  t.tm_hour = 0;
  t.tm_min = 0;
  t.tm_sec = 0;
  t.tm_isdst = -1;
  time_t medianoche;
  {
    std::lock_guard<std::mutex> g(mtx);
    medianoche = mktime(&t);
  }
  return static_cast<int>(difftime(ahora, medianoche));
}

int ebcdic_a_ascii(const void* origen, void* destino, int longitud) {
  return convierte(tabla_ebcdic_a_ascii, origen, destino, longitud);
}

int ascii_a_ebcdic(const void* origen, void* destino, int longitud) {
  return convierte(tabla_ascii_a_ebcdic, origen, destino, longitud);
}

int campo_a_entero(const void* bytes, int longitud) {
  if (!bytes || longitud <= 0) return 0;
  char b[64];
  int n = longitud < static_cast<int>(sizeof b) - 1 ? longitud : static_cast<int>(sizeof b) - 1;
  const unsigned char* s = static_cast<const unsigned char*>(bytes);
  if (s[0] >= '0' && s[0] <= '9')
    memcpy(b, s, n);
  else
    ebcdic_a_ascii(s, b, n);
  b[n] = '\0';
  return atoi(b);
}

void a_hexa(const void* bytes, int longitud, char* destino) {
  static const char hx[] = "0123456789ABCDEF";
  const unsigned char* s = static_cast<const unsigned char*>(bytes);
  int i = 0;
  for (; i < longitud; ++i) {
    destino[2 * i] = hx[s[i] >> 4];
    destino[2 * i + 1] = hx[s[i] & 0x0F];
  }
  destino[i > 0 ? 2 * i : 0] = '\0';
}

std::vector<std::string> divide(const std::string& texto, const std::string& delimitador) {
  std::vector<std::string> r;
  if (delimitador.empty()) {
    r.push_back(texto);
    return r;
  }
  size_t desde = 0;
  for (;;) {
    size_t p = texto.find(delimitador, desde);
    if (p == std::string::npos) break;
    r.push_back(texto.substr(desde, p - desde));
    desde = p + delimitador.size();
  }
  r.push_back(texto.substr(desde));
  return r;
}

int convierte_fecha(const char* formato_destino, const char* formato_origen, const char* texto) {
  if (!formato_destino || !formato_origen || !texto) return 0;
  int dia = 0, mes = 0, anio = 0;
  const char* o = formato_origen;
  if (!strcmp(o, "DDMMAA")) {
    dia = digitos(texto, 1, 2), mes = digitos(texto, 3, 4), anio = 2000 + digitos(texto, 5, 6);
  } else if (!strcmp(o, "AAAAMMDD")) {
    dia = digitos(texto, 7, 8), mes = digitos(texto, 5, 6), anio = digitos(texto, 1, 4);
  } else if (!strcmp(o, "MMAA")) {
    mes = digitos(texto, 1, 2), anio = 2000 + digitos(texto, 3, 4);
  } else if (!strcmp(o, "AAMM")) {
    mes = digitos(texto, 3, 4), anio = 2000 + digitos(texto, 1, 2);
  } else if (!strcmp(o, "AAAAMM")) {
    mes = digitos(texto, 5, 6), anio = digitos(texto, 1, 4);
  } else if (!strcmp(o, "AAAA/MM/DD")) {
    dia = digitos(texto, 9, 10), mes = digitos(texto, 6, 7), anio = digitos(texto, 1, 4);
  } else if (!strcmp(o, "DD/MM/AAAA")) {
    dia = digitos(texto, 1, 2), mes = digitos(texto, 4, 5), anio = digitos(texto, 7, 10);
  }
  const char* d = formato_destino;
  if (!strcmp(d, "DDMMAA")) return dia * 10000 + mes * 100 + (anio - 2000);
  if (!strcmp(d, "AAAAMMDD")) return anio * 10000 + mes * 100 + dia;
  if (!strcmp(d, "AAMM")) return (anio - 2000) * 100 + mes;
  if (!strcmp(d, "MMAA")) return mes * 100 + (anio - 2000);
  if (!strcmp(d, "AAAAMM")) return anio * 100 + mes;
  if (!strcmp(d, "MMDD")) return mes * 100 + dia;
  return 0;
}
