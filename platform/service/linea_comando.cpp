/*
 * Splits a command line into arguments in one pass over its characters, after trimming outer
 * blanks and trying the whole text as a file path. The program is simply the first argument of
 * that split, and quoting adds the double quotes that the split later removes.
 */
#include "platform/service/linea_comando.h"

#include <sys/stat.h>

namespace ZEV {

namespace {
bool es_blanco(char c) { return c == ' ' || c == '\t'; }

bool es_archivo(const std::string& ruta) {
  struct stat st;
  return !ruta.empty() && ::stat(ruta.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}
}  // namespace

std::vector<std::string> LineaComando::argumentos(const std::string& linea) {
  std::vector<std::string> argv;
  size_t ini = 0, fin = linea.size();
  while (ini < fin && es_blanco(linea[ini])) ++ini;
  while (fin > ini && es_blanco(linea[fin - 1])) --fin;
  if (ini == fin) return argv;
  std::string entera = linea.substr(ini, fin - ini);
  // The file test runs only when there is a blank and no quote, so the result depends on the disk
  // at call time.
  if (entera.find('"') == std::string::npos && entera.find_first_of(" \t") != std::string::npos &&
      es_archivo(entera)) {
    argv.push_back(entera);
    return argv;
  }
  std::string actual;
  bool en_comillas = false, hay = false;
  for (char c : entera) {
    if (c == '"') {
      en_comillas = !en_comillas;
      hay = true;  // "" is an empty argument
    } else if (es_blanco(c) && !en_comillas) {
      if (hay) argv.push_back(actual);
      actual.clear();
      hay = false;
    } else {
      // Quotes toggle grouping without ending an argument: "/opt/a b"/x yields the single argument
      // /opt/a b/x.
      actual += c;
      hay = true;
    }
  }
  if (hay) argv.push_back(actual);
  return argv;
}

std::string LineaComando::programa(const std::string& linea) {
  std::vector<std::string> argv = argumentos(linea);
  return argv.empty() ? std::string() : argv[0];
}

std::string LineaComando::cita(const std::string& ruta) {
  if (ruta.find_first_of(" \t") == std::string::npos) return ruta;
  return "\"" + ruta + "\"";
}

}  // namespace ZEV
