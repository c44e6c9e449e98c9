// Salida - whole lines on standard output from several threads, flushed at
// once so that a test reading the pipe sees each event as it happens.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>

class Salida {
 public:
  void linea(const char* formato, ...) __attribute__((format(printf, 2, 3))) {
    char b[2048];
    va_list ap;
    va_start(ap, formato);
    vsnprintf(b, sizeof b, formato, ap);
    va_end(ap);
    std::lock_guard<std::mutex> g(m_);
    std::fputs(b, stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
  }

 private:
  std::mutex m_;
};

// Printable text of EBCDIC (or, with `ascii`, ASCII) bytes: at most `max`
// characters, anything unprintable as '.', SOH as '|'.
std::string texto_visible(const unsigned char* p, size_t n, bool ascii, size_t max = 80);

// Hexadecimal of the first bytes, for error lines.
std::string hexa_corto(const unsigned char* p, size_t n, size_t max = 16);
