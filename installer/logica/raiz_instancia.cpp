/*
 * Derives an instance's folders from its service's command line. programa, carpeta_bin and raiz
 * build on one another and work on the text alone, while removible also asks the filesystem and
 * stops at the first check that fails, leaving the reason in motivo.
 */
#include "installer/logica/raiz_instancia.h"

#include <filesystem>
#include <system_error>

#include "platform/service/linea_comando.h"

namespace fs = std::filesystem;

std::string RaizInstancia::programa(const std::string& linea) {
  return ZEV::LineaComando::programa(linea);
}

std::string RaizInstancia::carpeta_bin(const std::string& linea) {
  const std::string p = programa(linea);
  const size_t barra = p.find_last_of("/\\");
  return barra == std::string::npos ? std::string() : p.substr(0, barra + 1);
}

std::string RaizInstancia::raiz(const std::string& linea) {
  std::string bin = carpeta_bin(linea);
  while (bin.size() > 1 && (bin.back() == '/' || bin.back() == '\\')) bin.pop_back();
  const size_t barra = bin.find_last_of("/\\");
  if (barra == std::string::npos || bin == "/") return std::string();
  // With the program in /opt/kor1/bin/ the result is /opt/kor1. With /bin/ the only slash left is
  // at position 0, and the root is "/" rather than an empty text.
  return barra == 0 ? std::string("/") : bin.substr(0, barra);
}

bool RaizInstancia::removible(const std::string& linea, const std::string& carpeta_instalador,
                              std::string& motivo) {
  const fs::path prog(programa(linea));
  if (prog.empty() || !prog.is_absolute()) {
    motivo = "el programa del servicio no es una ruta absoluta";
    return false;
  }
  if (prog.parent_path().filename() != "bin") {
    motivo = "el programa del servicio no está en una carpeta bin";
    return false;
  }
  std::error_code ec;
  if (!fs::is_regular_file(prog, ec)) {
    motivo = "no existe el programa " + prog.string();
    return false;
  }
  // Links are resolved here and in the installer's folder below, so the two are compared as real
  // locations.
  const fs::path r = fs::canonical(prog.parent_path().parent_path(), ec);
  if (ec) {
    motivo = "no existe la carpeta de la instalación";
    return false;
  }
  if (r == r.root_path()) {
    motivo = "la carpeta de la instalación es la raíz del sistema";
    return false;
  }
  const fs::path inst = fs::weakly_canonical(carpeta_instalador, ec);
  if (!ec) {
    // The installer's folder must not be the root nor lie under it.
    auto mr = r.begin();
    // Compared part by part, not as text: /opt/kor does not hold /opt/kor2, though it is a prefix
    // of it.
    auto mi = inst.begin();
    while (mr != r.end() && mi != inst.end() && *mr == *mi) {
      ++mr;
      ++mi;
    }
    if (mr == r.end()) {
      motivo = "la carpeta de la instalación contiene al instalador";
      return false;
    }
  }
  return true;
}
