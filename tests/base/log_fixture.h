// Helpers for tests that open real log files in a temporary instance root.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "libqor/util/utilidades.h"

namespace prueba {

// A fresh temporary folder, removed at the end of the test.
class CarpetaTemporal {
 public:
  CarpetaTemporal() {
    char plantilla[] = "/tmp/zevtest.XXXXXX";
    const char* p = mkdtemp(plantilla);
    ruta_ = p ? p : "";
  }
  ~CarpetaTemporal() {
    std::error_code ec;
    if (!ruta_.empty()) std::filesystem::remove_all(ruta_, ec);
  }
  const std::string& ruta() const { return ruta_; }

 private:
  std::string ruta_;
};

inline std::string lee_archivo(const std::string& ruta) {
  std::ifstream in(ruta, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline std::vector<std::string> lineas(const std::string& texto) {
  std::vector<std::string> r;
  std::istringstream in(texto);
  std::string l;
  while (std::getline(in, l)) r.push_back(l);
  return r;
}

inline void escribe_archivo(const std::string& ruta, const std::string& texto) {
  std::ofstream out(ruta, std::ios::binary);
  out << texto;
}

// A settable clock for the log writer: the date and time come from atomics so
// that the log thread may read them while the test changes them.
struct RelojFalso {
  static std::atomic<int>& fecha() {
    static std::atomic<int> f{20260301};
    return f;
  }
  static std::atomic<int>& hora() {  // hhmmss
    static std::atomic<int> h{235959};
    return h;
  }
  static FechaHora leer() {
    FechaHora t;
    int f = fecha().load(), h = hora().load();
    t.anio = f / 10000;
    t.mes = f / 100 % 100;
    t.dia = f % 100;
    t.hora = h / 10000;
    t.minuto = h / 100 % 100;
    t.segundo = h % 100;
    t.milisegundo = 123;
    t.microsegundo = 123456;
    return t;
  }
};

// Splits a log line "hhmmss.mmm:(tid)<arrow><body>" into arrow and body;
// false when the line has no such prefix.
inline bool separa_prefijo(const std::string& l, std::string& flecha, std::string& cuerpo) {
  auto digitos = [&l](size_t desde, size_t n) {
    if (l.size() < desde + n) return false;
    for (size_t i = desde; i < desde + n; ++i)
      if (l[i] < '0' || l[i] > '9') return false;
    return true;
  };
  if (!digitos(0, 6) || l.size() < 12 || l[6] != '.' || !digitos(7, 3) || l.compare(10, 2, ":(") != 0)
    return false;
  size_t i = 12;
  while (i < l.size() && l[i] >= '0' && l[i] <= '9') ++i;
  if (i == 12 || i >= l.size() || l[i] != ')') return false;
  ++i;
  for (const char* f : {"==>", "th=>", "=>"}) {
    if (l.compare(i, strlen(f), f) == 0) {
      flecha = f;
      cuerpo = l.substr(i + strlen(f));
      return true;
    }
  }
  return false;
}

}  // namespace prueba
