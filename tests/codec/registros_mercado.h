// Market-like text records of 100 bytes for codec tests and benchmarks:
// fixed-width fields (date, time, side, symbol, quantity, price, venue,
// order id) drawn from a small deterministic generator, so blocks compress
// like real traffic (neither random nor uniform).
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace prueba {

inline std::vector<unsigned char> registros_mercado(size_t bytes, uint32_t semilla = 12345) {
  static const char* const kSimbolos[] = {"ALFA", "BETA", "GAMMA", "DELTA", "EPSI", "ZETA", "ETA", "THETA",
                                          "IOTA", "KAPPA", "LAMB", "MU"};
  static const char* const kLados[] = {"COMPRA", "VENTA "};
  static const char* const kMercados[] = {"BCS1", "BCS2", "OTC1"};
  uint32_t x = semilla;
  auto azar = [&x]() {
    x = x * 1664525u + 1013904223u;
    return x >> 8;
  };
  std::vector<unsigned char> out;
  out.reserve(bytes + 100);
  unsigned segundos = 9 * 3600 + 30 * 60;
  unsigned long orden = 100000;
  while (out.size() < bytes) {
    segundos += azar() % 3;
    const unsigned ms = azar() % 1000;
    const unsigned cantidad = (azar() % 500 + 1) * 100;
    const unsigned precio = 10000 + azar() % 90000;
    orden += 1 + azar() % 7;
    char r[128];
    std::snprintf(r, sizeof r, "20240611%02u%02u%02u%03u%s%-6s%010u%08u.%04u%s%012lu%-25s\n", segundos / 3600,
                  (segundos / 60) % 60, segundos % 60, ms, kLados[azar() % 2], kSimbolos[azar() % 12], cantidad,
                  precio / 100, (precio % 100) * 100, kMercados[azar() % 3], orden, "CTA-0001 LIQ T+2");
    std::string s(r);
    s.resize(100, ' ');
    s[99] = '\n';
    out.insert(out.end(), s.begin(), s.end());
  }
  out.resize(bytes);
  return out;
}

}  // namespace prueba
