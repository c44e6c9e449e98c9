#include "installer/logica/copia_instancia.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/service/instancia_segura.h"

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
  const int origen = ::open(desde.c_str(), O_RDONLY | O_CLOEXEC);
  if (origen < 0) return false;
  struct stat st;
  bool ok = ::fstat(origen, &st) == 0 && S_ISREG(st.st_mode);
  // A fresh file under a new name, renamed over the old one: a link planted
  // at the destination (or at any temporary name) is replaced, never
  // followed; the permissions (the programs' execute bit) go with the
  // content, without set-id bits and without write access for others.
  ok = ok && ZEV::InstanciaSegura::reemplaza(hacia, st.st_mode & 0755, [origen](int fd) {
         char buf[65536];
         for (;;) {
           const ssize_t n = ::read(origen, buf, sizeof buf);
           if (n < 0 && errno == EINTR) continue;
           if (n < 0) return false;
           if (n == 0) return true;
           if (!ZEV::InstanciaSegura::escribe_todo(fd, std::string(buf, static_cast<size_t>(n)))) return false;
         }
       });
  ::close(origen);
  return ok;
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
    if (!se_copia(n, fs::exists(fs::symlink_status(hacia, ec)))) continue;
    const std::string desde = une(origen, n);
    traza("Copiando => " + desde + " a " + hacia);
    if (!copia_archivo(desde, hacia)) ++fallidos;
  }
  return fallidos;
}

bool CopiaInstancia::genera_identidad(const std::string& raiz, const Traza& traza) {
  const std::string ruta = une(raiz, kIdentidad);
  struct stat st;
  if (::lstat(ruta.c_str(), &st) == 0) return true;
  traza("Generando => " + ruta);
  // Made only when nothing of that name exists, link or file.
  return ZEV::InstanciaSegura::crea_si_falta(ruta, 0640, std::string(kIdentidadInicial) + "\n") >= 0;
}
