/*
 * Gives the service-control tests a throwaway registry folder, a way to run a program to its end
 * with its output captured, and two small text helpers. ejecuta() sends the child's two output
 * streams to files in a private folder, waits for it, and reads the files back before that folder
 * is removed. CarpetaTemporal publishes its path through the process environment, so programs
 * started while it lives find the test's registry and not a real one.
 */
#include "scm/ayuda_scm.h"

#include <stdlib.h>
#include <sys/wait.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "comun/hijo.h"

namespace scm_prueba {

namespace {

// A program run by ejecuta() that has not ended after this long is killed.
constexpr int LIMITE_EJECUCION_MS = 120000;

// A temporary folder for one run's output, removed afterwards (without
// touching ZEVSCM_DIR, unlike CarpetaTemporal).
class CarpetaSalida {
 public:
  CarpetaSalida() {
    char plantilla[] = "/tmp/zevscm-salida-XXXXXX";
    const char* r = ::mkdtemp(plantilla);
    ruta_ = r ? r : "/tmp";
  }
  ~CarpetaSalida() {
    std::error_code ec;
    // /tmp is the fallback when mkdtemp fails; without this test the destructor would delete the
    // whole shared folder.
    if (ruta_ != "/tmp") std::filesystem::remove_all(ruta_, ec);
  }
  const std::string& ruta() const { return ruta_; }

 private:
  std::string ruta_;
};

std::string lee(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

}  // namespace

CarpetaTemporal::CarpetaTemporal() {
  char plantilla[] = "/tmp/zevscm-test-XXXXXX";
  const char* r = ::mkdtemp(plantilla);
  ruta_ = r ? r : "";
  ::setenv("ZEVSCM_DIR", ruta_.c_str(), 1);
}

CarpetaTemporal::~CarpetaTemporal() {
  std::error_code ec;
  if (!ruta_.empty()) std::filesystem::remove_all(ruta_, ec);
}

Resultado ejecuta(const std::vector<std::string>& argv) {
  Resultado res;
  CarpetaSalida carpeta;
  prueba::OpcionesHijo op;
  op.salida = carpeta.ruta() + "/salida";
  op.error = carpeta.ruta() + "/error";
  {
    // argv must hold at least the program: at(0) throws on an empty vector.
    prueba::Hijo hijo(argv.at(0), argv, op);
    if (hijo.espera(LIMITE_EJECUCION_MS)) {
      const int st = hijo.estado();
      // A timeout or a death by signal leaves estado at its initial -1.
      if (WIFEXITED(st)) res.estado = WEXITSTATUS(st);
    }
  }
  res.salida = lee(op.salida);
  res.error = lee(op.error);
  return res;
}

std::vector<std::string> lineas(const std::string& archivo) {
  std::vector<std::string> r;
  std::ifstream f(archivo);
  std::string l;
  while (std::getline(f, l)) r.push_back(l);
  return r;
}

int cuenta_prefijo(const std::vector<std::string>& lineas, const std::string& prefijo) {
  int n = 0;
  for (const std::string& l : lineas)
    if (l.compare(0, prefijo.size(), prefijo) == 0) ++n;
  return n;
}

}  // namespace scm_prueba
