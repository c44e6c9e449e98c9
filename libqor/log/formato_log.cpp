#include "libqor/log/formato_log.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <sys/syscall.h>
#include <unistd.h>

namespace QOR {

namespace {

constexpr int kFilaDump = 40;
constexpr size_t kDumpCorto = 300;  // longer dumps are cut when nivel <= 90
constexpr size_t kDumpExtremo = 80;

std::atomic<FormatoLog::Reloj> g_reloj{nullptr};

// Decimal digits of `v` ending at `fin` (written backwards); the first digit.
char* digitos(unsigned long v, char* fin) {
  do {
    *--fin = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  return fin;
}

// The thread id as decimal text, made once per thread.
struct TextoHilo {
  char texto[24];
  size_t largo;
  TextoHilo() {
    char b[24];
    char* fin = b + sizeof b;
    char* ini = digitos(FormatoLog::id_hilo(), fin);
    largo = static_cast<size_t>(fin - ini);
    std::memcpy(texto, ini, largo);
  }
};

const TextoHilo& texto_hilo() {
  static thread_local TextoHilo t;
  return t;
}

FechaHora reloj_sistema() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // localtime_r takes a lock; a thread converts at most once per second.
  static thread_local time_t segundo = -1;
  static thread_local FechaHora base;
  if (ts.tv_sec != segundo) {
    base = fecha_hora_local(ts.tv_sec, 0);
    segundo = ts.tv_sec;
  }
  FechaHora r = base;
  r.microsegundo = static_cast<int>(ts.tv_nsec / 1000);
  r.milisegundo = r.microsegundo / 1000;
  return r;
}

bool es_imprimible(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// Writes the rows of one stretch of a dump, skipping rows equal to the last
// one shown and reporting how many times it repeated.
void filas_dump(FILE* f, const char* pre, int style, const unsigned char* data, size_t length) {
  char hex[2 * kFilaDump + 2];
  char car[2 * kFilaDump + 2];
  const unsigned char* ultima = nullptr;
  int repetidas = 0;
  for (size_t desde = 0; desde < length; desde += kFilaDump) {
    size_t n = std::min(static_cast<size_t>(kFilaDump), length - desde);
    const unsigned char* fila = data + desde;
    bool completa = n == static_cast<size_t>(kFilaDump);
    if (completa && ultima && memcmp(fila, ultima, kFilaDump) == 0) {
      ++repetidas;
      continue;
    }
    if (repetidas) {
      fprintf(f, "%s                    *** ultima linea se repite %d %s ***\n", pre, repetidas + 1,
              "veces");
      repetidas = 0;
    }
    a_hexa(fila, static_cast<int>(n), hex);
    for (size_t i = 0; i < n; ++i) {
      unsigned char c = fila[i];
      if (style == 1) c = tabla_ebcdic_a_ascii[c];
      car[2 * i] = ' ';
      car[2 * i + 1] = es_imprimible(c) ? static_cast<char>(c) : '.';
    }
    car[2 * n] = '\0';
    fprintf(f, "%s%s\n%s%s\n", pre, hex, pre, car);
    ultima = completa ? fila : nullptr;
  }
  if (repetidas)
    fprintf(f, "%s                    *** ultima linea se repite %d %s ***\n", pre, repetidas + 1,
            "veces");
}

}  // namespace

unsigned long FormatoLog::id_hilo() {
  static thread_local unsigned long id = static_cast<unsigned long>(syscall(SYS_gettid));
  return id;
}

// The plain conversions (%d %u %c %s %%: no flag, width, precision or
// length) are written here, without the C library's stream set-up for each
// call; a format with any other conversion goes to vsnprintf whole, from its
// first argument.
int FormatoLog::texto(char (&destino)[kTextoMax], const char* format, va_list args) {
  constexpr size_t size = kTextoMax;
  va_list desde_el_principio;
  va_copy(desde_el_principio, args);
  size_t n = 0;  // the whole text's length; what fits is written
  auto pon = [&](const char* s, size_t k) {
    if (n < size - 1) std::memcpy(destino + n, s, std::min(k, size - 1 - n));
    n += k;
  };
  char b[24];
  char* const fin = b + sizeof b;
  bool plano = true;
  for (const char* p = format; plano;) {
    const char* q = std::strchr(p, '%');
    if (!q) {
      pon(p, std::strlen(p));
      break;
    }
    pon(p, static_cast<size_t>(q - p));
    switch (q[1]) {
      case 'd': {
        const int v = va_arg(args, int);
        const unsigned long m =
            v < 0 ? 0UL - static_cast<unsigned long>(static_cast<long>(v)) : static_cast<unsigned long>(v);
        char* ini = digitos(m, fin);
        if (v < 0) *--ini = '-';
        pon(ini, static_cast<size_t>(fin - ini));
        break;
      }
      case 'u': {
        char* ini = digitos(va_arg(args, unsigned), fin);
        pon(ini, static_cast<size_t>(fin - ini));
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        pon(&c, 1);
        break;
      }
      case 's': {
        const char* t = va_arg(args, const char*);
        if (!t) t = "(null)";
        pon(t, std::strlen(t));
        break;
      }
      case '%':
        pon("%", 1);
        break;
      default:
        plano = false;
        break;
    }
    p = q + 2;
  }
  int r;
  if (plano) {
    destino[std::min(n, size - 1)] = '\0';
    r = n > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(n);
  } else {
    r = vsnprintf(destino, size, format, desde_el_principio);
  }
  va_end(desde_el_principio);
  return r;
}

size_t FormatoLog::prefijo(char* destino, size_t size, const FechaHora& t, const char* flecha) {
  // "%.2d%.2d%.2d.%.3d:(%lu)%s", written digit by digit for the times of a
  // day (every line pays for it) and kept for the next line of the same
  // millisecond; anything else the C library's way.
  struct Ultimo {
    int hora = -1, minuto = -1, segundo = -1, milisegundo = -1;
    const char* flecha = nullptr;
    char texto[kPrefijoMax];
    size_t largo = 0;
  };
  static thread_local Ultimo u;
  if (u.flecha == flecha && u.milisegundo == t.milisegundo && u.segundo == t.segundo && u.minuto == t.minuto &&
      u.hora == t.hora && size > u.largo) {
    std::memcpy(destino, u.texto, u.largo + 1);
    return u.largo;
  }
  const TextoHilo& h = texto_hilo();
  const size_t largo_flecha = std::strlen(flecha);
  const bool en_rango = t.hora >= 0 && t.hora <= 99 && t.minuto >= 0 && t.minuto <= 99 && t.segundo >= 0 &&
                        t.segundo <= 99 && t.milisegundo >= 0 && t.milisegundo <= 999;
  if (!en_rango || size < 13 + h.largo + largo_flecha + 1 || sizeof u.texto < 13 + h.largo + largo_flecha + 1) {
    const int n = snprintf(destino, size, "%.2d%.2d%.2d.%.3d:(%lu)%s", t.hora, t.minuto, t.segundo, t.milisegundo,
                           id_hilo(), flecha);
    return n < 0 ? 0 : std::min(static_cast<size_t>(n), size - 1);
  }
  char* d = destino;
  for (int v : {t.hora, t.minuto, t.segundo}) {
    *d++ = static_cast<char>('0' + v / 10);
    *d++ = static_cast<char>('0' + v % 10);
  }
  *d++ = '.';
  *d++ = static_cast<char>('0' + t.milisegundo / 100);
  *d++ = static_cast<char>('0' + t.milisegundo / 10 % 10);
  *d++ = static_cast<char>('0' + t.milisegundo % 10);
  *d++ = ':';
  *d++ = '(';
  std::memcpy(d, h.texto, h.largo);
  d += h.largo;
  *d++ = ')';
  std::memcpy(d, flecha, largo_flecha + 1);
  u.largo = static_cast<size_t>(d - destino) + largo_flecha;
  std::memcpy(u.texto, destino, u.largo + 1);
  u.hora = t.hora;
  u.minuto = t.minuto;
  u.segundo = t.segundo;
  u.milisegundo = t.milisegundo;
  u.flecha = flecha;
  return u.largo;
}

bool FormatoLog::dump_cortado(size_t length, int nivel) { return length > kDumpCorto && nivel <= 90; }

void FormatoLog::dump(FILE* f, const char* pre, int style, const unsigned char* data, size_t length,
                      bool cortado) {
  if (cortado) {
    filas_dump(f, pre, style, data, kDumpExtremo);
    fprintf(f, "%s             ***     Truncados (%d)     ***\n", pre,
            static_cast<int>(length - 2 * kDumpExtremo));
    filas_dump(f, pre, style, data + length - kDumpExtremo, kDumpExtremo);
  } else {
    filas_dump(f, pre, style, data, length);
  }
}

void FormatoLog::set_reloj(Reloj reloj) { g_reloj.store(reloj); }

FechaHora FormatoLog::ahora() {
  Reloj r = g_reloj.load(std::memory_order_relaxed);
  return r ? r() : reloj_sistema();
}

}  // namespace QOR
