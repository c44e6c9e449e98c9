/*
 * Keeps each service as a unit file and lets systemctl act on it. Changes follow one path: take
 * the folder lock, check or read the unit, write it through a temporary file, reload systemd,
 * confirm that it loaded, then enable or disable it. When systemd refuses a unit, the file is
 * removed or its previous text restored, and the first error is the one reported. Queries take no
 * lock; they combine the registration stored in the file with the live properties systemctl
 * prints.
 */
#include "platform/service/systemd/service_control_systemd.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "platform/service/bloqueo_exclusivo.h"
#include "platform/service/error_servicio.h"
#include "platform/service/instancia_segura.h"
#include "platform/service/systemd/unidad_systemd.h"

namespace ZEV {

namespace {

const char* kSufijo = ".service";
const int kLimiteConsulta = Systemctl::kLimiteConsulta;

int error_sc(int numero) { return fija_error(numero, texto_error_sc(numero)); }

// Returns -1 only when the file cannot be opened, leaving errno from open() for the caller to tell
// a missing file from other failures. In that case texto keeps its old content.
int lee_archivo(const std::string& ruta, std::string& texto) {
  int fd = ::open(ruta.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  texto.clear();
  char buf[4096];
  for (;;) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    texto.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return 0;
}

// Exclusive lock on the unit folder for a read-modify-write.
class BloqueoCarpeta : public BloqueoExclusivo {
 public:
  // The folder itself is opened for locking, so no separate lock file appears among the units.
  explicit BloqueoCarpeta(const std::string& carpeta)
      : BloqueoExclusivo(carpeta, O_RDONLY | O_DIRECTORY | O_CLOEXEC) {}
};


}  // namespace

ServiceControlSystemd::ServiceControlSystemd(const std::string& carpeta_unidades, const std::string& systemctl)
    : carpeta_(carpeta_unidades), systemctl_(systemctl) {}

std::string ServiceControlSystemd::ruta(const std::string& nombre) const {
  return carpeta_ + "/" + Systemctl::unidad(nombre);
}

int ServiceControlSystemd::valida(const std::string& nombre) const {
  if (!UnidadSystemd::nombre_valido(nombre)) return fija_error(EINVAL, "The specified service name is invalid.");
  return 0;
}

int ServiceControlSystemd::lee(const std::string& nombre, ConfiguracionServicio& r) const {
  if (valida(nombre) != 0) return -1;
  std::string texto;
  if (lee_archivo(ruta(nombre), texto) != 0) {
    if (errno == ENOENT) return error_sc(ERR_SC_NO_EXISTE);
    return fija_error_sistema(errno, ruta(nombre));
  }
  // A unit without our section is somebody else's: not ours to change.
  if (!UnidadSystemd::lee(texto, r) || r.nombre != nombre) return error_sc(ERR_SC_NO_EXISTE);
  return 0;
}

// The unit of `r`, written only for a program root may run: the program
// passes the registration rule, and the instance's writable parts belong to
// the unit's account before the unit names it (an instance of an earlier
// version moves to the account here, whenever its unit is written again).
int ServiceControlSystemd::escribe(const ConfiguracionServicio& r) const {
  // The text is built first, so a record that cannot be expressed as a unit fails before the
  // instance changes hands. programa_aceptable() must run before entrega(), which uses the raiz it
  // fills in.
  const std::string texto = UnidadSystemd::texto(r);
  if (texto.empty()) return -1;
  std::string raiz, motivo;
  if (!InstanciaSegura::programa_aceptable(r.linea_comando, raiz, motivo))
    return fija_error(EACCES, "The program cannot be registered: " + motivo + ".");
  if (!InstanciaSegura::entrega(raiz, UnidadSystemd::cuenta(r), motivo))
    return fija_error(EACCES, "The instance cannot be handed to its service account: " + motivo + ".");
  return escribe_texto(r.nombre, texto);
}

// Temporary file beside the unit, then rename: systemd never reads half a unit.
int ServiceControlSystemd::escribe_texto(const std::string& nombre, const std::string& texto) const {
  // The temporary file sits in the same folder because rename() is atomic only within one
  // filesystem. Its name, such as ".web.service.Ab12Cd", does not end in ".service", so listar()
  // skips it if it is left behind.
  std::string plantilla = carpeta_ + "/." + Systemctl::unidad(nombre) + ".XXXXXX";
  int fd = ::mkostemp(&plantilla[0], O_CLOEXEC);
  if (fd < 0) return fija_error_sistema(errno, carpeta_);
  size_t hecho = 0;
  int e = 0;
  while (hecho < texto.size()) {
    ssize_t w = ::write(fd, texto.data() + hecho, texto.size() - hecho);
    if (w < 0 && errno == EINTR) continue;
    if (w <= 0) {
      e = errno ? errno : EIO;
      break;
    }
    hecho += static_cast<size_t>(w);
  }
  // mkostemp() creates the file with mode 0600, hence the change to 0644. The fsync() comes before
  // the rename so that the final name does not point at data still unwritten after a crash.
  if (e == 0 && (::fchmod(fd, 0644) != 0 || ::fsync(fd) != 0)) e = errno;
  if (::close(fd) != 0 && e == 0) e = errno;
  if (e == 0 && ::rename(plantilla.c_str(), ruta(nombre).c_str()) != 0) e = errno;
  if (e != 0) {
    ::unlink(plantilla.c_str());
    return fija_error_sistema(e, ruta(nombre));
  }
  // Syncing the folder makes the rename itself durable. This is best effort: the new unit is
  // already in place, so a failure here does not fail the write.
  int dir = ::open(carpeta_.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir >= 0) {
    ::fsync(dir);
    ::close(dir);
  }
  return 0;
}

int ServiceControlSystemd::recarga() { return systemctl_.ejecuta({"daemon-reload"}, kLimiteConsulta, EIO); }

int ServiceControlSystemd::recarga_y_comprueba(const std::string& nombre) {
  if (recarga() != 0) return -1;
  Propiedades p;
  if (systemctl_.muestra(nombre, p) != 0) return -1;
  // A successful daemon-reload does not prove that this unit was accepted, so its own LoadState
  // decides. Any value but "loaded" is reported, with LoadError added when systemd gives one.
  const std::string estado = Systemctl::propiedad(p, "LoadState");
  if (estado == "loaded") return 0;
  const std::string motivo = Systemctl::propiedad(p, "LoadError");
  return fija_error(EINVAL, "systemd did not load " + Systemctl::unidad(nombre) + " (LoadState=" + estado +
                                (motivo.empty() ? "" : ", LoadError=" + motivo) + ").");
}

int ServiceControlSystemd::habilita(const ConfiguracionServicio& r) {
  // Only the automatic type is enabled; manual and disabled both map to "disable", so this step
  // does not tell those two apart.
  const char* verbo = r.tipo_inicio == INICIO_AUTOMATICO ? "enable" : "disable";
  return systemctl_.ejecuta({verbo, Systemctl::unidad(r.nombre)}, kLimiteConsulta, EIO);
}

int ServiceControlSystemd::crear(const std::string& nombre, const std::string& nombre_visible,
                                 const std::string& linea_comando, int tipo_inicio, int control_errores,
                                 const std::vector<std::string>& dependencias, const std::string& cuenta) {
  if (valida(nombre) != 0) return -1;
  ConfiguracionServicio r;
  if (ConfiguracionServicio::nueva(nombre, nombre_visible, linea_comando, tipo_inicio, control_errores,
                               dependencias, cuenta, r) != 0)
    return -1;
  // A trial run of the unit text, before the lock is taken and anything on disk is touched;
  // escribe() builds it again.
  if (UnidadSystemd::texto(r).empty()) return -1;

  BloqueoCarpeta bloqueo(carpeta_);
  if (!bloqueo.ok()) return -1;
  struct stat st;
  // lstat() does not follow links, so even a dangling symlink under this name counts as taken. The
  // check is made under the lock, so two creations that both take it cannot both find the name
  // free.
  if (::lstat(ruta(nombre).c_str(), &st) == 0) return error_sc(ERR_SC_YA_EXISTE);
  // A unit systemd already knows under that name (one of the system's) is
  // never shadowed by ours.
  Propiedades p;
  if (systemctl_.muestra(nombre, p) != 0) return -1;
  if (Systemctl::cargada(p)) return error_sc(ERR_SC_YA_EXISTE);
  if (escribe(r) != 0) return -1;
  // A unit systemd does not load is removed again.
  if (recarga_y_comprueba(nombre) != 0 || habilita(r) != 0) {
    // The error is saved first because the reload below runs systemctl and may replace it. This
    // path also covers a failed enable, so a failed creation does not leave its unit registered.
    const int e = ultimo_error();
    const std::string t = texto_error();
    ::unlink(ruta(nombre).c_str());
    recarga();
    return fija_error(e, t);
  }
  limpia_error();
  return 0;
}

int ServiceControlSystemd::borrar(const std::string& nombre) {
  if (valida(nombre) != 0) return -1;
  BloqueoCarpeta bloqueo(carpeta_);
  if (!bloqueo.ok()) return -1;
  ConfiguracionServicio r;
  if (lee(nombre, r) != 0) {
    // Only the "does not exist" error can mean an earlier deletion; any other read failure is
    // returned as it is. A unit that is no longer loaded but still has a process counts as deleted
    // already, so repeating the call succeeds.
    if (ultimo_error() != ERR_SC_NO_EXISTE) return -1;
    // Already removed while it runs: gone when it stops.
    Propiedades p;
    if (systemctl_.muestra(nombre, p) == 0 && !Systemctl::cargada(p) && Systemctl::en_marcha(p)) {
      limpia_error();
      return 0;
    }
    return error_sc(ERR_SC_NO_EXISTE);
  }
  // Also when somebody enabled it by hand: no link is left behind.
  if (systemctl_.ejecuta({"disable", Systemctl::unidad(nombre)}, kLimiteConsulta, EIO) != 0) return -1;
  // The file goes only after the disable has succeeded; if that fails, the registration is still
  // there and the deletion can be repeated.
  if (::unlink(ruta(nombre).c_str()) != 0) return fija_error_sistema(errno, ruta(nombre));
  if (recarga() != 0) return -1;
  limpia_error();
  return 0;
}

int ServiceControlSystemd::modifica(const std::string& nombre, const Cambio& cambio, bool) {
  if (valida(nombre) != 0) return -1;
  BloqueoCarpeta bloqueo(carpeta_);
  if (!bloqueo.ok()) return -1;
  ConfiguracionServicio r;
  if (lee(nombre, r) != 0) return -1;
  std::string previo;
  // The raw text is kept besides the parsed record so that a rollback restores the file byte for
  // byte. It is read under the same lock as the record, before cambio edits anything.
  if (lee_archivo(ruta(nombre), previo) != 0) return fija_error_sistema(errno, ruta(nombre));
  const int antes = r.tipo_inicio;
  cambio(r);
  if (escribe(r) != 0) return -1;
  if (recarga_y_comprueba(nombre) != 0) {
    // The unit systemd refused gives way to the one it had loaded.
    const int e = ultimo_error();
    const std::string t = texto_error();
    // Restoring goes through escribe_texto() and not escribe(), so the program check and the
    // handover to the account are not repeated and cannot block the rollback. The second reload
    // makes systemd read the old text again.
    if (escribe_texto(nombre, previo) == 0) recarga();
    return fija_error(e, t);
  }
  // Enable or disable runs only when the type differs: a change from 2 to 3 disables the unit,
  // while a new description leaves its links alone.
  if (r.tipo_inicio != antes && habilita(r) != 0) return -1;
  limpia_error();
  return 0;
}

int ServiceControlSystemd::conocida(const std::string& nombre, Propiedades& p, bool o_en_marcha) {
  if (valida(nombre) != 0) return -1;
  if (systemctl_.muestra(nombre, p) != 0) return -1;
  // With o_en_marcha, a unit deleted while running can still be queried and stopped; iniciar()
  // passes false, so such a unit cannot be started again.
  if (!Systemctl::cargada(p) && !(o_en_marcha && Systemctl::en_marcha(p))) return error_sc(ERR_SC_NO_EXISTE);
  return 0;
}

int ServiceControlSystemd::iniciar(const std::string& nombre, int timeout_ms) {
  Propiedades p;
  if (conocida(nombre, p, false) != 0) return -1;
  // The unit property RefuseManualStart is what marks a disabled service here. It is tested before
  // the state, so a disabled service reports that error even while it runs.
  if (Systemctl::propiedad(p, "RefuseManualStart") == "yes") return error_sc(ERR_SC_DESHABILITADO);
  if (Systemctl::estado_de(p).estado != SERVICIO_DETENIDO) return error_sc(ERR_SC_EN_EJECUCION);
  // A start by hand begins a fresh failure count (and start limit).
  if (systemctl_.ejecuta({"reset-failed", Systemctl::unidad(nombre)}, kLimiteConsulta, EIO) != 0) return -1;
  // Type=notify: systemctl returns once the service reported READY=1.
  if (systemctl_.ejecuta({"start", Systemctl::unidad(nombre)}, timeout_ms, ERR_SC_TERMINO) != 0) return -1;
  // The state is read again because a service can report ready and end straight away; anything but
  // running is then a failed start.
  if (systemctl_.muestra(nombre, p) != 0) return -1;
  if (Systemctl::estado_de(p).estado != SERVICIO_EJECUTANDO) return error_sc(ERR_SC_TERMINO);
  limpia_error();
  return 0;
}

int ServiceControlSystemd::detener(const std::string& nombre, int timeout_ms) {
  Propiedades p;
  if (conocida(nombre, p, true) != 0) return -1;
  // Stopped, or waiting to restart (the stop cancels the restart).
  const bool detenido = Systemctl::estado_de(p).estado == SERVICIO_DETENIDO;
  if (detenido && !Systemctl::en_marcha(p)) return error_sc(ERR_SC_NO_ACTIVO);
  if (systemctl_.ejecuta({"stop", Systemctl::unidad(nombre)}, timeout_ms, ERR_SC_TIMEOUT) != 0) return -1;
  if (detenido) return error_sc(ERR_SC_NO_ACTIVO);
  limpia_error();
  return 0;
}

int ServiceControlSystemd::consultar(const std::string& nombre, EstadoActual& estado) {
  Propiedades p;
  if (conocida(nombre, p, true) != 0) return -1;
  estado = Systemctl::estado_de(p);
  limpia_error();
  return 0;
}

int ServiceControlSystemd::interrogar(const std::string& nombre) {
  EstadoActual e;
  // consultar() also accepts a deleted unit that still runs, so interrogating one succeeds until
  // it stops.
  if (consultar(nombre, e) != 0) return -1;
  // systemd always knows the current state; nothing to ask the program.
  if (e.estado == SERVICIO_DETENIDO) return error_sc(ERR_SC_NO_ACTIVO);
  return 0;
}

int ServiceControlSystemd::leer(const std::string& nombre, InfoServicio& info) {
  ConfiguracionServicio r;
  if (lee(nombre, r) != 0) return -1;
  Propiedades p;
  if (systemctl_.muestra(nombre, p) != 0) return -1;
  info.nombre = r.nombre;
  // The visible name comes from systemd while the unit is loaded and from the file otherwise. The
  // start type is derived from systemd's properties, not from r.tipo_inicio, so it shows what
  // systemd holds now.
  info.nombre_visible = Systemctl::cargada(p) ? Systemctl::propiedad(p, "Description") : r.nombre_visible;
  info.linea_comando = r.linea_comando;
  info.descripcion = r.descripcion;
  info.tipo_inicio = Systemctl::tipo_inicio_de(p);
  info.actual = Systemctl::estado_de(p);
  limpia_error();
  return 0;
}

int ServiceControlSystemd::listar(const std::string& patron, std::vector<InfoServicio>& lista) {
  lista.clear();
  DIR* d = ::opendir(carpeta_.c_str());
  if (!d) return fija_error_sistema(errno, carpeta_);
  std::vector<ConfiguracionServicio> nuestros;
  while (struct dirent* e = ::readdir(d)) {
    std::string archivo = e->d_name;
    // "<=" also drops a file called just ".service", which would give an empty name. "web.service"
    // has 11 characters, so the suffix is compared from position 3 and the name is "web".
    if (archivo.size() <= std::strlen(kSufijo) ||
        archivo.compare(archivo.size() - std::strlen(kSufijo), std::string::npos, kSufijo) != 0)
      continue;
    std::string nombre = archivo.substr(0, archivo.size() - std::strlen(kSufijo));
    if (!UnidadSystemd::nombre_valido(nombre) || !coincide(patron, nombre)) continue;
    ConfiguracionServicio r;
    // A file that cannot be read, or is not one of our units, is skipped without failing the
    // listing.
    if (lee(nombre, r) == 0) nuestros.push_back(r);
  }
  ::closedir(d);
  std::sort(nuestros.begin(), nuestros.end(),
            [](const ConfiguracionServicio& a, const ConfiguracionServicio& b) { return a.nombre < b.nombre; });
  std::vector<std::string> nombres;
  for (const ConfiguracionServicio& r : nuestros) nombres.push_back(r.nombre);
  std::vector<Propiedades> props;
  // One call asks for all the units, and the loop below pairs props[i] with nuestros[i]. The sort
  // must therefore come before nombres is built, and the order must stay unchanged after it. On
  // failure lista stays empty.
  if (systemctl_.muestra(nombres, props) != 0) return -1;
  for (size_t i = 0; i < nuestros.size(); ++i) {
    InfoServicio info;
    info.nombre = nuestros[i].nombre;
    info.nombre_visible = Systemctl::cargada(props[i]) ? Systemctl::propiedad(props[i], "Description") : nuestros[i].nombre_visible;
    info.linea_comando = nuestros[i].linea_comando;
    info.descripcion = nuestros[i].descripcion;
    info.tipo_inicio = Systemctl::tipo_inicio_de(props[i]);
    info.actual = Systemctl::estado_de(props[i]);
    lista.push_back(info);
  }
  limpia_error();
  return 0;
}

}  // namespace ZEV
