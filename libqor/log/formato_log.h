// QOR::FormatoLog - what the log writes, made into text: a line's text from
// its printf-like format, its prefix (local time and thread id), the rows of
// a hexadecimal dump, and the clock all of them read. Nothing here knows the
// file or the log thread; every function may be called from any thread.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdio>

#include "libqor/util/utilidades.h"

namespace QOR {

class FormatoLog {
 public:
  static constexpr size_t kTextoMax = 6000;  // formatted text: at most 5999 characters
  static constexpr size_t kPrefijoMax = 48;

  // The text of a line, exactly as vsnprintf(destino, kTextoMax, format,
  // args) writes it and with its result. (The fixed size lets the compiler
  // copy the plain pieces of the text in place.)
  static int texto(char (&destino)[kTextoMax], const char* format, va_list args);

  // Writes a line's prefix "hhmmss.mmm:(<thread id>)<flecha>"; its length.
  static size_t prefijo(char* destino, size_t size, const FechaHora& t, const char* flecha);

  // The calling thread's id (as the prefix shows it).
  static unsigned long id_hilo();

  // Whether a dump of `length` bytes is cut (first and last bytes only) when
  // the log level is `nivel`.
  static bool dump_cortado(size_t length, int nivel);
  // Writes the rows of a dump to `f`, each line after `pre`; style 1 shows
  // the characters of EBCDIC data.
  static void dump(FILE* f, const char* pre, int style, const unsigned char* data, size_t length, bool cortado);

  // Source of the local time; null restores the system clock. Process-wide.
  using Reloj = FechaHora (*)();
  static void set_reloj(Reloj reloj);
  static FechaHora ahora();
};

}  // namespace QOR
