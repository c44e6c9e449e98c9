/*
 * Decides whether a program or folder path can be altered only by root or the current user,
 * creates instance folders, hands their writable parts to the service account, and reads and
 * replaces files. The path checks climb from the path towards the root, while ownership changes go
 * through open descriptors so that a renamed entry cannot redirect them. The checks report a
 * reason in `motivo`; the file helpers leave theirs in errno. crea_carpetas does not look at the
 * owners of folders that already exist, which is the work of carpeta_aceptable.
 */
#include "platform/service/instancia_segura.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/service/linea_comando.h"

namespace ZEV {

namespace {

// Folders inside log/, tmp/ and data/ are followed this deep at most.
const int kProfundidad = 8;

// Owns one descriptor and closes it on every return path; copying is disabled because two owners
// would close the same number twice.
struct Fd {
  int fd;
  explicit Fd(int f = -1) : fd(f) {}
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  ~Fd() {
    if (fd >= 0) ::close(fd);
  }
};

std::string padre(const std::string& ruta) {
  // "/a/b" gives "/a", "/a" gives "/", and a name without a slash gives an empty string. "/" is
  // its own parent, so loops that climb must stop there themselves.
  const size_t b = ruta.rfind('/');
  if (b == std::string::npos) return std::string();
  return b == 0 ? "/" : ruta.substr(0, b);
}

std::string base(const std::string& ruta) {
  const size_t b = ruta.rfind('/');
  return b == std::string::npos ? ruta : ruta.substr(b + 1);
}

std::string octal(mode_t m) {
  char b[8];
  // The mask drops the file type bits: 0100775 prints as "0775".
  std::snprintf(b, sizeof b, "%04o", static_cast<unsigned>(m & 07777));
  return b;
}

std::string error_de(const std::string& ruta, int e) { return ruta + ": " + std::strerror(e); }

// The folder named by ZEVSCM_RAIZ_PRUEBA when `ruta` is that folder or lies
// under it; empty otherwise.
std::string ancla_prueba(const std::string& ruta) {
  const char* v = std::getenv("ZEVSCM_RAIZ_PRUEBA");
  if (!v || v[0] != '/') return std::string();
  std::string a = v;
  while (a.size() > 1 && a.back() == '/') a.pop_back();
  // The slash is part of the comparison so that "/srv/ab" is not taken to lie under "/srv/a".
  if (ruta == a || (a != "/" && ruta.compare(0, a.size() + 1, a + "/") == 0)) return a;
  return std::string();
}

bool bajo(const std::string& ruta, const char* carpeta) {
  const std::string c = carpeta;
  return ruta == c || ruta.compare(0, c.size() + 1, c + "/") == 0;
}

// A folder of the system itself: its writable parts would become the
// service account's (/usr/local/bin/Tramex would give it /usr/local/log).
bool carpeta_del_sistema(const std::string& raiz) {
  // Two kinds of refusal: the first list covers everything below its folders, the second only the
  // folders themselves. /usr/local/x is refused through /usr, while /opt is refused but /opt/x is
  // not.
  for (const char* c : {"/usr", "/etc", "/boot", "/dev", "/proc", "/sys", "/run", "/bin", "/sbin", "/lib",
                        "/lib32", "/lib64", "/libx32"})
    if (bajo(raiz, c)) return true;
  for (const char* c : {"/", "/opt", "/srv", "/var", "/var/lib", "/var/tmp", "/tmp", "/home", "/root", "/mnt", "/media"})
    if (raiz == c) return true;
  return false;
}

bool propietario_confiable(uid_t uid) { return uid == 0 || uid == ::geteuid(); }

bool canonica(const std::string& ruta, std::string& motivo) {
  char buf[PATH_MAX];
  if (!::realpath(ruta.c_str(), buf)) {
    motivo = error_de(ruta, errno);
    return false;
  }
  // realpath resolves links, "." and "..", and doubled slashes anywhere in the path, so equality
  // proves that the text names the place directly. The path must exist for this.
  if (ruta != buf) {
    motivo = ruta + " is not a canonical path (it resolves to " + buf + ")";
    return false;
  }
  return true;
}

// Gives the entry `nombre` of the folder `dir` to uid:gid when root owns it
// (a folder: also what it holds); links and files with several names are
// left alone. The entry is opened without following it and changed through
// that descriptor, so a name swapped meanwhile changes nothing else.
bool entrega_entrada(int dir, const char* nombre, uid_t uid, gid_t gid, int profundidad, std::string& motivo);

bool entrega_contenido(int dir, uid_t uid, gid_t gid, int profundidad, std::string& motivo) {
  // entrega starts at 0 and each level adds 1, so a folder nine levels down is still handed over
  // itself, but its contents are skipped without an error.
  if (profundidad > kProfundidad) return true;
  // closedir closes the descriptor given to fdopendir; the duplicate leaves the caller's own open.
  const int copia = ::dup(dir);
  if (copia < 0) return false;
  DIR* d = ::fdopendir(copia);
  if (!d) {
    ::close(copia);
    return false;
  }
  bool ok = true;
  while (struct dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") == 0 || std::strcmp(e->d_name, "..") == 0) continue;
    // One failing entry does not stop the others; the result is false and `motivo` keeps the last
    // reason recorded.
    if (!entrega_entrada(dir, e->d_name, uid, gid, profundidad + 1, motivo)) ok = false;
  }
  ::closedir(d);
  return ok;
}

bool entrega_entrada(int dir, const char* nombre, uid_t uid, gid_t gid, int profundidad, std::string& motivo) {
  // O_PATH only locates the entry, so a FIFO cannot block here and a device is not opened.
  // Together with O_NOFOLLOW it yields a link itself, which the type test below then leaves alone.
  Fd f(::openat(dir, nombre, O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (f.fd < 0) return errno == ENOENT;  // gone meanwhile
  struct stat st;
  if (::fstat(f.fd, &st) != 0) return false;
  if (S_ISDIR(st.st_mode)) {
    Fd sub(::openat(dir, nombre, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (sub.fd < 0) return errno == ENOENT;
    struct stat st2;
    // Listing a folder needs a second, real open; if the name was swapped between the two opens,
    // inode or device differ and the entry is left alone.
    if (::fstat(sub.fd, &st2) != 0 || st2.st_ino != st.st_ino || st2.st_dev != st.st_dev) return true;
    if (st.st_uid == 0 && ::fchown(sub.fd, uid, gid) != 0) {
      motivo = error_de(nombre, errno);
      return false;
    }
    return entrega_contenido(sub.fd, uid, gid, profundidad, motivo);
  }
  // A file with a second name may also be reachable from outside the instance, and a change of
  // owner would apply there too.
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1 || st.st_uid != 0) return true;
  // AT_EMPTY_PATH applies the change to the descriptor itself; plain fchown does not accept one
  // opened with O_PATH.
  if (::fchownat(f.fd, "", uid, gid, AT_EMPTY_PATH) != 0) {
    motivo = error_de(nombre, errno);
    return false;
  }
  return true;
}

// `ruta` without its trailing slashes in `p`; false, with the reason, when
// it is not an absolute path.
bool absoluta(const std::string& ruta, std::string& p, std::string& motivo) {
  if (ruta.empty() || ruta[0] != '/') {
    motivo = ruta + " is not an absolute path";
    return false;
  }
  p = ruta;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  return true;
}

}  // namespace

std::string InstanciaSegura::cuenta_por_defecto() {
  const char* v = std::getenv("ZEVSCM_CUENTA");
  return v && *v ? v : kCuenta;
}

bool InstanciaSegura::confiable(const std::string& ruta, std::string& motivo) {
  std::string p;
  if (!absoluta(ruta, p, motivo)) return false;
  const std::string ancla = ancla_prueba(p);
  // Every level counts, because whoever can write to a parent folder can rename what lies below
  // it. /opt/x/bin/Tramex takes five rounds: the file, /opt/x/bin, /opt/x, /opt and /. The end
  // test comes last, so the final folder is checked as well.
  for (;;) {
    struct stat st;
    if (::lstat(p.c_str(), &st) != 0) {
      motivo = error_de(p, errno);
      return false;
    }
    if (S_ISLNK(st.st_mode)) {
      motivo = p + " is a symbolic link";
      return false;
    }
    if (!propietario_confiable(st.st_uid)) {
      motivo = p + " is owned by uid " + std::to_string(st.st_uid) + ", not by root";
      return false;
    }
    // The sticky bit earns no exception: a folder with mode 1777 is refused.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
      motivo = p + " is writable by " + ((st.st_mode & S_IWOTH) ? "others" : "its group") + " (mode " +
               octal(st.st_mode) + ")";
      return false;
    }
    if (p == "/" || p == ancla) return true;
    p = padre(p);
  }
}

bool InstanciaSegura::carpeta_aceptable(const std::string& carpeta, std::string& motivo) {
  std::string p;
  if (!absoluta(carpeta, p, motivo)) return false;
  if (carpeta_del_sistema(p)) {
    motivo = p + " is a system folder, not an instance folder";
    return false;
  }
  struct stat st;
  // The folder may not exist yet, so the checks apply to its nearest existing ancestor: for
  // /opt/x/y with only /opt present, that is /opt. The system folder test above used the full
  // path, which is why /opt can serve as a parent.
  while (::lstat(p.c_str(), &st) != 0) {
    if (errno != ENOENT || p == "/") {
      motivo = error_de(p, errno);
      return false;
    }
    p = padre(p);
  }
  if (!S_ISDIR(st.st_mode)) {
    motivo = p + (S_ISLNK(st.st_mode) ? " is a symbolic link" : " is not a folder");
    return false;
  }
  return canonica(p, motivo) && confiable(p, motivo);
}

bool InstanciaSegura::programa_aceptable(const std::string& linea_comando, std::string& raiz, std::string& motivo) {
  const std::string prog = LineaComando::programa(linea_comando);
  if (prog.empty() || prog[0] != '/') {
    motivo = "the program path must be absolute";
    return false;
  }
  const std::string bin = padre(prog);
  // /opt/x/bin/Tramex gives /opt/x. `raiz` is already filled in when a later check fails, so
  // callers should use it only after a true result.
  raiz = padre(bin);
  if (base(prog) != "Tramex" || base(bin) != "bin" || raiz.empty() || raiz == "/") {
    motivo = "the program must be <instance folder>/bin/Tramex, not " + prog;
    return false;
  }
  if (carpeta_del_sistema(raiz)) {
    motivo = raiz + " is a system folder, not an instance folder";
    return false;
  }
  if (!canonica(prog, motivo)) return false;
  struct stat st;
  if (::lstat(prog.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    motivo = prog + " is not a regular file";
    return false;
  }
  return confiable(prog, motivo);
}

bool InstanciaSegura::crea_carpetas(const std::string& ruta, mode_t modo, std::string& motivo) {
  if (ruta.empty() || ruta[0] != '/') {
    motivo = ruta + " is not an absolute path";
    return false;
  }
  size_t i = 1;
  // Creates one level per round: "/a/b" handles "/a", then "/a/b". Doubled or trailing slashes
  // produce a part ending in "/", which is skipped. Folders that already exist keep their mode.
  while (i <= ruta.size()) {
    size_t fin = ruta.find('/', i);
    if (fin == std::string::npos) fin = ruta.size();
    const std::string parcial = ruta.substr(0, fin);
    i = fin + 1;
    if (fin == 0 || parcial.back() == '/') continue;
    struct stat st;
    if (::lstat(parcial.c_str(), &st) == 0) {
      if (!S_ISDIR(st.st_mode)) {
        motivo = parcial + (S_ISLNK(st.st_mode) ? " is a symbolic link" : " is not a folder");
        return false;
      }
      continue;
    }
    if (errno != ENOENT || ::mkdir(parcial.c_str(), modo) != 0) {
      motivo = error_de(parcial, errno);
      return false;
    }
    // The umask took bits away: the folder gets exactly `modo`, through a
    // descriptor of the folder just made.
    Fd f(::open(parcial.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (f.fd < 0 || ::fchmod(f.fd, modo) != 0) {
      motivo = error_de(parcial, errno);
      return false;
    }
  }
  return true;
}

bool InstanciaSegura::entrega(const std::string& raiz, const std::string& cuenta, std::string& motivo) {
  // Only root can give files away, so for other users this succeeds without doing anything.
  if (::geteuid() != 0) return true;
  struct passwd pw;
  struct passwd* res = nullptr;
  char buf[4096];
  // getpwnam_r returns 0 with a null result when the account is unknown, so both must be tested.
  if (::getpwnam_r(cuenta.c_str(), &pw, buf, sizeof buf, &res) != 0 || !res) {
    motivo = "the service account " + cuenta + " does not exist (the package zevkor creates it)";
    return false;
  }
  if (pw.pw_uid == 0) {
    motivo = "the service account must not be root";
    return false;
  }
  Fd dir(::open(raiz.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (dir.fd < 0) {
    motivo = error_de(raiz, errno);
    return false;
  }
  for (const char* sub : {"log", "tmp", "data"}) {
    if (::mkdirat(dir.fd, sub, 0750) != 0 && errno != EEXIST) {
      motivo = error_de(raiz + "/" + sub, errno);
      return false;
    }
    Fd f(::openat(dir.fd, sub, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    struct stat st;
    if (f.fd < 0 || ::fstat(f.fd, &st) != 0) {
      motivo = raiz + "/" + sub + " is not a folder (" + std::strerror(errno) + ")";
      return false;
    }
    // An existing folder must belong to root or already to the account; a third owner is refused
    // rather than replaced.
    if (st.st_uid != 0 && st.st_uid != pw.pw_uid) {
      motivo = raiz + "/" + sub + " is owned by uid " + std::to_string(st.st_uid);
      return false;
    }
    if (::fchown(f.fd, pw.pw_uid, pw.pw_gid) != 0 || ::fchmod(f.fd, 0750) != 0 ||
        !entrega_contenido(f.fd, pw.pw_uid, pw.pw_gid, 0, motivo)) {
      if (motivo.empty()) motivo = error_de(raiz + "/" + sub, errno);
      return false;
    }
  }
  Fd id(::openat(dir.fd, "KOR.id", O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (id.fd < 0) {
    if (errno == ENOENT) return true;  // the installer writes it; zevsc alone does not
    motivo = error_de(raiz + "/KOR.id", errno);
    return false;
  }
  struct stat st;
  if (::fstat(id.fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_nlink != 1) {
    motivo = raiz + "/KOR.id is not a plain file";
    return false;
  }
  // fchmod does not take an O_PATH descriptor: the file is reached again
  // through /proc/self/fd, which names this very inode.
  const std::string propio = "/proc/self/fd/" + std::to_string(id.fd);
  if (::fchownat(id.fd, "", pw.pw_uid, pw.pw_gid, AT_EMPTY_PATH) != 0 || ::chmod(propio.c_str(), 0640) != 0) {
    motivo = error_de(raiz + "/KOR.id", errno);
    return false;
  }
  return true;
}

bool InstanciaSegura::escribe_todo(int fd, const std::string& datos) {
  size_t hecho = 0;
  while (hecho < datos.size()) {
    ssize_t w = ::write(fd, datos.data() + hecho, datos.size() - hecho);
    if (w < 0 && errno == EINTR) continue;
    // A write may take only part of the data, hence the loop; a result of 0 counts as failure so
    // that it cannot spin forever.
    if (w <= 0) return false;
    hecho += static_cast<size_t>(w);
  }
  return true;
}

bool InstanciaSegura::reemplaza(const std::string& ruta, mode_t modo, const std::function<bool(int)>& escribe) {
  const std::string carpeta = padre(ruta);
  if (carpeta.empty()) {
    errno = EINVAL;
    return false;
  }
  // The temporary file sits in the target's own folder because rename is atomic only within one
  // file system: /etc/x.conf is written as /etc/.x.conf.XXXXXX, with the X's replaced by mkostemp.
  std::string temporal = (carpeta == "/" ? "" : carpeta) + "/." + base(ruta) + ".XXXXXX";
  const int fd = ::mkostemp(&temporal[0], O_CLOEXEC);
  if (fd < 0) return false;
  // Syncing before the rename keeps a crash from leaving the final name on a file whose data never
  // reached the disk.
  bool ok = ::fchmod(fd, modo) == 0 && escribe(fd) && ::fsync(fd) == 0;
  // The callback may fail without setting errno, and EIO then keeps the failure from looking like
  // error 0.
  int e = ok ? 0 : (errno ? errno : EIO);
  if (::close(fd) != 0 && ok) {
    ok = false;
    e = errno;
  }
  if (ok && ::rename(temporal.c_str(), ruta.c_str()) != 0) {
    ok = false;
    e = errno;
  }
  if (!ok) {
    ::unlink(temporal.c_str());
    errno = e;
  }
  return ok;
}

bool InstanciaSegura::reemplaza(const std::string& ruta, mode_t modo, const std::string& datos) {
  return reemplaza(ruta, modo, [&datos](int fd) { return escribe_todo(fd, datos); });
}

int InstanciaSegura::crea_si_falta(const std::string& ruta, mode_t modo, const std::string& datos) {
  const int fd = ::open(ruta.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, modo);
  // Returns 0 when the name is already taken, leaving that file as it is, 1 when the file was
  // created and -1 on failure. O_EXCL makes the test and the creation one step.
  if (fd < 0) return errno == EEXIST ? 0 : -1;
  bool ok = ::fchmod(fd, modo) == 0 && escribe_todo(fd, datos);
  if (::close(fd) != 0) ok = false;
  if (!ok) {
    const int e = errno;
    ::unlink(ruta.c_str());
    errno = e;
    return -1;
  }
  return 1;
}

bool InstanciaSegura::lee(const std::string& ruta, std::string& datos) {
  // O_NONBLOCK keeps the open from hanging on a FIFO, which the regular file test then rejects.
  // `datos` is untouched if this stage fails, but may hold part of the file after a read error.
  Fd f(::open(ruta.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  struct stat st;
  if (f.fd < 0 || ::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
  datos.clear();
  char buf[8192];
  for (;;) {
    ssize_t n = ::read(f.fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    datos.append(buf, static_cast<size_t>(n));
  }
}

}  // namespace ZEV
