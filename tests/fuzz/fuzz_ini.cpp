// Fuzz target: the settings file import on arbitrary text, followed by the
// typed lookups every task makes. Nothing may crash or read out of bounds,
// whatever the file holds.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "agent/config/configuracion.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string carpeta = [] {
    char plantilla[] = "/tmp/fuzz-ini-XXXXXX";
    const char* d = mkdtemp(plantilla);
    return std::string(d ? d : "/tmp");
  }();
  const std::string ruta = carpeta + "/ZEVKOR.cfg";
  FILE* f = std::fopen(ruta.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);

  Configuracion cfg;
  if (cfg.load("ZEVKOR.cfg", carpeta.c_str()) == 0) {
    for (const char* clave : {"MMAX", "TMAX", "PORTSOURCE_1", "CONEXIONES", "ROL", "DEBUG", ""}) {
      (void)cfg.get("ZEVKOR", clave);
      (void)cfg.get_int("ZEVKOR", clave);
    }
    for (const std::string& n : cfg.get_names("ZEVKOR")) (void)cfg.get("ZEVKOR", n.c_str());
  }
  return 0;
}
