// LineaComando - a service's registered command line split into the program
// path and its arguments, without any shell: blanks separate arguments,
// double quotes group text (and are removed), nothing else is special.
// An unquoted command line that as a whole names an existing file is taken as
// that one path (a program path holding blanks, registered without quotes).
#pragma once

#include <string>
#include <vector>

namespace ZEV {

class LineaComando {
 public:
  // argv of the command line; empty when it holds no program.
  static std::vector<std::string> argumentos(const std::string& linea);
  // The program file of the command line (argumentos()[0]), or empty.
  static std::string programa(const std::string& linea);
  // Quotes a path for a command line when it holds blanks.
  static std::string cita(const std::string& ruta);
};

}  // namespace ZEV
