// RaizInstancia - where an instance lives, from its service's registered
// command line: the program file (quoted or bare, arguments ignored), its
// bin folder and the instance root above it; and the guard that decides
// whether that root may have its folders removed.
#pragma once

#include <string>

class RaizInstancia {
 public:
  // The program file of the command line ("" when there is none).
  static std::string programa(const std::string& linea);
  // The folder of the program file, ending in '/' ("" when there is none).
  static std::string carpeta_bin(const std::string& linea);
  // The parent of the bin folder, without a trailing '/' ("" when none).
  static std::string raiz(const std::string& linea);

  // True when the folder above the program of `linea` really is an instance
  // root that may be removed: the program is an absolute path inside a
  // folder named "bin", that file exists, and the root is neither the
  // filesystem root nor the installer's folder nor a folder holding it.
  // Otherwise false, with the reason in `motivo`.
  static bool removible(const std::string& linea, const std::string& carpeta_instalador,
                        std::string& motivo);
};
