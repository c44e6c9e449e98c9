/*
 * Turns raw bytes into short printable text, as characters or as hexadecimal pairs, reading at
 * most `max` bytes of the input.
 */
#include "tools/simcomun/salida.h"

#include "libqor/util/utilidades.h"

std::string texto_visible(const unsigned char* p, size_t n, bool ascii, size_t max) {
  std::string t;
  const size_t k = n < max ? n : max;
  t.reserve(k);
  for (size_t i = 0; i < k; ++i) {
    unsigned char c = ascii ? p[i] : tabla_ebcdic_a_ascii[p[i]];
    if (c == 0x01) t.push_back('|');
    else if (c >= 0x20 && c < 0x7F) t.push_back(static_cast<char>(c));
    else t.push_back('.');
  }
  // The dots come on top of `max`: a cut text with max 80 has 83 characters.
  if (n > k) t += "...";
  return t;
}

std::string hexa_corto(const unsigned char* p, size_t n, size_t max) {
  static const char hx[] = "0123456789ABCDEF";
  std::string t;
  for (size_t i = 0; i < n && i < max; ++i) {
    t.push_back(hx[p[i] >> 4]);
    t.push_back(hx[p[i] & 15]);
  }
  return t;
}
