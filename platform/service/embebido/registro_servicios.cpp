/*
 * Keeps each service's record as a small text file of key=value lines in one folder. A single
 * field list, campos, drives both writing and reading, with overloads of texto and lee converting
 * each type. escribir replaces a record through a temporary file and rename, so a reader sees the
 * old or the new one whole. That alone does not protect a read followed by a write: callers that
 * change a record hold a Bloqueo around both steps.
 */
#include "platform/service/embebido/registro_servicios.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cctype>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "platform/service/error_servicio.h"
#include "platform/service/proceso.h"

#ifndef ZEVSCM_DEFAULT_DIR
#define ZEVSCM_DEFAULT_DIR "/var/lib/zevscm"
#endif

namespace ZEV {

namespace {

const char kExtension[] = ".svc";

std::string minusculas(const std::string& s) {
  std::string r(s);
  for (char& c : r) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return r;
}

std::string une(const std::vector<std::string>& v, char sep) {
  std::string r;
  for (size_t i = 0; i < v.size(); ++i) {
    if (i) r += sep;
    r += v[i];
  }
  return r;
}

// Empty text gives an empty list, matching what une writes for one. Otherwise empty parts are
// kept: "a//b" gives "a", "" and "b".
std::vector<std::string> separa(const std::string& s, char sep) {
  std::vector<std::string> r;
  if (s.empty()) return r;
  size_t ini = 0;
  for (;;) {
    size_t p = s.find(sep, ini);
    r.push_back(s.substr(ini, p == std::string::npos ? std::string::npos : p - ini));
    if (p == std::string::npos) break;
    ini = p + 1;
  }
  return r;
}

long long a_entero(const std::string& s) { return std::strtoll(s.c_str(), nullptr, 10); }

// Every field of a record, as (key, field), in the order of the record file.
template <class R, class F>
void campos(R& r, F&& f) {
  // R may be const or not, so serializa and deserializa share this list and cannot disagree about
  // a key. A new field has to be added here to be stored, and renaming a key makes existing files
  // lose that value.
  f("nombre", r.nombre);
  f("nombre_visible", r.nombre_visible);
  f("linea_comando", r.linea_comando);
  f("descripcion", r.descripcion);
  f("cuenta", r.cuenta);
  f("tipo_inicio", r.tipo_inicio);
  f("control_errores", r.control_errores);
  f("dependencias", r.dependencias);
  f("reset_fallos", r.acciones.periodo_reset_s);
  f("reinicios_ms", r.acciones.retardos_ms);
  f("borrar", r.borrar);
  f("estado", r.estado);
  f("pid", r.pid);
  f("codigo_salida", r.codigo_salida);
  f("error_inicio", r.error_inicio);
  f("host_pid", r.host_pid);
  f("host_inicio", r.host_inicio);
  f("fallos", r.fallos);
  f("ultimo_fallo", r.ultimo_fallo);
}

// A field's text in the record file: numbers in decimal, the flag as 1 or 0,
// the dependencies apart by '/', the restart delays by ','.
template <class T>
std::string texto(const T& v) {
  return std::to_string(v);
}
std::string texto(const std::string& v) { return v; }
// For a bool this overload wins over the template, as an exact match that is not a template.
std::string texto(bool v) { return v ? "1" : "0"; }
std::string texto(const std::vector<std::string>& v) { return une(v, '/'); }
std::string texto(const std::vector<int>& v) {
  std::vector<std::string> ms;
  for (int x : v) ms.push_back(std::to_string(x));
  return une(ms, ',');
}

// A field from its text; numbers that do not fit their field are cut as the
// conversion cuts them.
void lee(const std::string& t, std::string& v) { v = t; }
// Text that is not a number reads as 0, since strtoll then finds no digits.
void lee(const std::string& t, int& v) { v = static_cast<int>(a_entero(t)); }
void lee(const std::string& t, long long& v) { v = a_entero(t); }
void lee(const std::string& t, unsigned long long& v) { v = std::strtoull(t.c_str(), nullptr, 10); }
void lee(const std::string& t, bool& v) { v = a_entero(t) != 0; }
void lee(const std::string& t, std::vector<std::string>& v) { v = separa(t, '/'); }
void lee(const std::string& t, std::vector<int>& v) {
  v.clear();
  for (const std::string& s : separa(t, ',')) v.push_back(static_cast<int>(a_entero(s)));
}

// write may take only part of the data, so it repeats from where the last call stopped. On -1
// errno tells why, and the file may hold a partial record.
int escribe_todo(int fd, const std::string& datos) {
  const char* p = datos.data();
  size_t resta = datos.size();
  while (resta > 0) {
    ssize_t n = ::write(fd, p, resta);
    if (n < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    p += n;
    resta -= static_cast<size_t>(n);
  }
  return 0;
}

// mkdir -p
int crea_carpetas(const std::string& ruta) {
  std::string parcial;
  size_t i = 0;
  while (i <= ruta.size()) {
    size_t p = ruta.find('/', i);
    if (p == std::string::npos) p = ruta.size();
    parcial = ruta.substr(0, p);
    // Creates each prefix in turn: "/var/lib/x" tries "/var", "/var/lib" and "/var/lib/x". The
    // empty prefix before a leading '/' is skipped, and one that exists already is fine; the stat
    // below checks that the last is a directory.
    if (!parcial.empty() && ::mkdir(parcial.c_str(), 0755) != 0 && errno != EEXIST) return -1;
    i = p + 1;
  }
  struct stat st;
  if (::stat(ruta.c_str(), &st) != 0) return -1;
  if (!S_ISDIR(st.st_mode)) {
    errno = ENOTDIR;
    return -1;
  }
  return 0;
}

}  // namespace

bool RegistroServicio::host_activo() const { return proceso_vivo(host_pid, host_inicio); }

// The stored state counts only while the host that maintains it is alive. After a host has died
// without cleaning up, estado and pid keep EstadoActual's defaults, while the last exit code is
// still passed on.
EstadoActual RegistroServicio::actual() const {
  EstadoActual a;
  a.codigo_salida = codigo_salida;
  if (host_activo()) {
    a.estado = estado;
    a.pid = pid;
  }
  return a;
}

RegistroServicios::RegistroServicios(const std::string& carpeta)
    : carpeta_(carpeta.empty() ? carpeta_por_defecto() : carpeta) {
  while (carpeta_.size() > 1 && carpeta_.back() == '/') carpeta_.pop_back();
}

// Used when the constructor gets no folder. A set but empty ZEVSCM_DIR counts as unset.
std::string RegistroServicios::carpeta_por_defecto() {
  const char* env = std::getenv("ZEVSCM_DIR");
  if (env && *env) return env;
  return ZEVSCM_DEFAULT_DIR;
}

int RegistroServicios::prepara() {
  if (carpeta_.empty()) return fija_error(EINVAL, "The service registry folder is not set.");
  if (crea_carpetas(carpeta_) != 0) return fija_error_sistema(errno, carpeta_);
  // The service host runs in "/", so keep an absolute path.
  char buf[PATH_MAX];
  // realpath also resolves symbolic links. If it fails, the folder is kept as given.
  if (::realpath(carpeta_.c_str(), buf)) carpeta_ = buf;
  return 0;
}

// The name is lowered, so "Web" and "web" share the file web.svc and are one service. The record
// itself keeps the spelling it was registered with.
std::string RegistroServicios::ruta(const std::string& nombre) const {
  return carpeta_ + "/" + minusculas(nombre) + kExtension;
}

std::string RegistroServicios::ruta_salida(const std::string& nombre) const {
  return carpeta_ + "/" + minusculas(nombre) + ".out";
}

std::string RegistroServicios::serializa(const RegistroServicio& r) {
  std::ostringstream o;
  campos(r, [&o](const char* clave, const auto& valor) { o << clave << '=' << texto(valor) << '\n'; });
  return o.str();
}

bool RegistroServicios::deserializa(const std::string& texto, RegistroServicio& r) {
  // Starting from a fresh record gives keys absent from the file their default values and leaves
  // nothing of what r held before.
  r = RegistroServicio();
  std::istringstream in(texto);
  std::string linea;
  while (std::getline(in, linea)) {
    // Only the first '=' separates, so a command line such as "prog --a=b" comes back whole. Lines
    // without one and unknown keys are skipped.
    size_t eq = linea.find('=');
    if (eq == std::string::npos) continue;
    const std::string k = linea.substr(0, eq);
    const std::string v = linea.substr(eq + 1);
    campos(r, [&](const char* clave, auto& valor) {
      if (k == clave) lee(v, valor);
    });
  }
  // A record without a name, as an empty file gives, is reported as damaged by leer.
  return !r.nombre.empty();
}

int RegistroServicios::leer(const std::string& nombre, RegistroServicio& r) const {
  // Checked before the name becomes part of a path; eliminar and escribir do the same.
  if (ConfiguracionServicio::valida_nombre(nombre) != 0) return -1;
  int fd = ::open(ruta(nombre).c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return fija_error(ERR_SC_NO_EXISTE, texto_error_sc(ERR_SC_NO_EXISTE));
    return fija_error_sistema(errno, ruta(nombre));
  }
  std::string texto;
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      // Saved because close may change errno before the error is reported.
      int e = errno;
      ::close(fd);
      return fija_error_sistema(e, ruta(nombre));
    }
    if (n == 0) break;
    texto.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  if (!deserializa(texto, r)) return fija_error(EIO, "The service record is damaged: " + ruta(nombre));
  return 0;
}

int RegistroServicios::escribir(const RegistroServicio& r) const {
  if (ConfiguracionServicio::valida_nombre(r.nombre) != 0) return -1;
  static std::atomic<unsigned> contador{0};
  std::string destino = ruta(r.nombre);
  // The pid keeps processes apart and the counter keeps calls within one process apart, so two
  // writers do not share a temporary file. It lies in the registry folder because rename works
  // only within one file system.
  std::string temporal = carpeta_ + "/.tmp." + std::to_string(::getpid()) + "." +
                         std::to_string(contador.fetch_add(1));
  int fd = ::open(temporal.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return fija_error_sistema(errno, carpeta_);
  // The data is forced to disk before the rename, so that a crash does not leave the final name
  // pointing at an unwritten file. On failure the temporary file is removed and the old record
  // stays.
  if (escribe_todo(fd, serializa(r)) != 0 || ::fsync(fd) != 0) {
    int e = errno;
    ::close(fd);
    ::unlink(temporal.c_str());
    return fija_error_sistema(e, destino);
  }
  if (::close(fd) != 0 || ::rename(temporal.c_str(), destino.c_str()) != 0) {
    int e = errno;
    ::unlink(temporal.c_str());
    return fija_error_sistema(e, destino);
  }
  return 0;
}

int RegistroServicios::eliminar(const std::string& nombre) const {
  if (ConfiguracionServicio::valida_nombre(nombre) != 0) return -1;
  // A record that is already gone counts as removed, so repeating the call succeeds.
  if (::unlink(ruta(nombre).c_str()) != 0 && errno != ENOENT)
    return fija_error_sistema(errno, ruta(nombre));
  ::unlink(ruta_salida(nombre).c_str());
  return 0;
}

int RegistroServicios::nombres(std::vector<std::string>& lista) const {
  lista.clear();
  DIR* d = ::opendir(carpeta_.c_str());
  if (!d) {
    if (errno == ENOENT) return 0;  // no registry yet: no services
    return fija_error_sistema(errno, carpeta_);
  }
  const size_t ext = sizeof kExtension - 1;
  while (struct dirent* e = ::readdir(d)) {
    std::string f = e->d_name;
    // Leaves out the lock and temporary files, which start with a dot, and the ".out" files. The
    // length test also drops a file called just ".svc", which would give an empty name.
    if (f.size() <= ext || f[0] == '.' || f.compare(f.size() - ext, ext, kExtension) != 0) continue;
    RegistroServicio r;
    // A record that cannot be read, perhaps removed since readdir returned it, is passed over
    // without failing the listing. The name comes from the record, as the file name has lost its
    // capitals.
    if (leer(f.substr(0, f.size() - ext), r) == 0) lista.push_back(r.nombre);
  }
  ::closedir(d);
  return 0;
}

// The lock has a file of its own because escribir replaces the record files: a lock on one of
// those would stay with the old file after the rename. One lock covers the whole folder.
RegistroServicios::Bloqueo::Bloqueo(const RegistroServicios& reg)
    : BloqueoExclusivo(reg.carpeta() + "/.lock", O_RDWR | O_CREAT | O_CLOEXEC, 0644) {}

}  // namespace ZEV
