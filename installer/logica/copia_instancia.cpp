#include "installer/logica/copia_instancia.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {
std::string une(const std::string& carpeta, const std::string& nombre) {
  if (!carpeta.empty() && carpeta.back() == '/') return carpeta + nombre;
  return carpeta + "/" + nombre;
}
}  // namespace

bool CopiaInstancia::se_copia(const std::string& nombre, bool existe_en_bin) {
  if (nombre == "Log.ins" || nombre == "output.csv") return false;
  if (nombre == kConfiguracion || nombre == kAmbientes) return !existe_en_bin;
  return true;
}

bool CopiaInstancia::copia_archivo(const std::string& desde, const std::string& hacia) {
  std::error_code ec;
  const fs::path destino(hacia);
  const fs::path temporal = destino.parent_path() / ("." + destino.filename().string() + ".nuevo");
  fs::remove(temporal, ec);
  if (!fs::copy_file(desde, temporal, fs::copy_options::overwrite_existing, ec)) {
    fs::remove(temporal, ec);
    return false;
  }
  const fs::file_status st = fs::status(desde, ec);
  if (!ec) fs::permissions(temporal, st.permissions(), fs::perm_options::replace, ec);
  fs::rename(temporal, destino, ec);
  if (ec) {
    fs::remove(temporal, ec);
    return false;
  }
  return true;
}

int CopiaInstancia::copia_archivos(const std::string& origen, const std::string& bin,
                                   const Traza& traza) {
  std::error_code ec;
  std::vector<std::string> nombres;
  for (fs::directory_iterator it(origen, ec), fin; !ec && it != fin; it.increment(ec)) {
    std::error_code e2;
    if (it->is_regular_file(e2)) nombres.push_back(it->path().filename().string());
  }
  std::sort(nombres.begin(), nombres.end());
  int fallidos = 0;
  for (const std::string& n : nombres) {
    const std::string hacia = une(bin, n);
    if (!se_copia(n, fs::exists(hacia, ec))) continue;
    const std::string desde = une(origen, n);
    traza("Copiando => " + desde + " a " + hacia);
    if (!copia_archivo(desde, hacia)) ++fallidos;
  }
  return fallidos;
}

bool CopiaInstancia::genera_identidad(const std::string& raiz, const Traza& traza) {
  const std::string ruta = une(raiz, kIdentidad);
  std::error_code ec;
  if (fs::exists(ruta, ec)) return true;
  traza("Generando => " + ruta);
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f << kIdentidadInicial << "\n";
  f.close();
  return static_cast<bool>(f);
}
