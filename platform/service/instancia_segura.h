// InstanciaSegura - what root trusts in an agent instance's folder and how
// root writes inside one.
//
// An instance is <root>/bin/Tramex with its configuration beside it and
// log/, tmp/, data/ and KOR.id under <root>. Root runs that program (the
// service manager starts it) and writes into the instance (installer,
// registration), so:
//  - a program is registered only when it is canonical, is <root>/bin/Tramex
//    and it and every folder above it can be changed by root alone: each one
//    owned by root and not writable by group or others. A world-writable
//    folder with the sticky bit (/tmp) is refused as well: whoever made a
//    folder in it first owns that name, and nothing there survives a
//    clean-up of temporary files. (A caller that is not root also trusts
//    itself as an owner: its services run as itself.)
//  - what the agent writes (log/, tmp/, data/, KOR.id) is handed to the
//    service account; everything else stays root's.
//  - root never follows a symbolic link inside an instance nor opens for
//    writing a file that is already there: a file is written under a fresh
//    name made with O_EXCL and renamed over the old one, or created with
//    O_EXCL | O_NOFOLLOW when it must only be made when missing.
//
// Test hooks (environment; see zevsc(1)): ZEVSCM_CUENTA names the service
// account instead of zevkor; ZEVSCM_RAIZ_PRUEBA names a folder that is
// itself checked but whose parents are not (tests keep their instances in a
// root-owned 0700 folder made under /tmp).
#pragma once

#include <sys/types.h>

#include <functional>
#include <string>

namespace ZEV {

class InstanciaSegura {
 public:
  // The account every unit runs the agent as (the package's system user).
  static constexpr const char* kCuenta = "zevkor";

  // ZEVSCM_CUENTA when set, else kCuenta.
  static std::string cuenta_por_defecto();

  // True when the existing file or folder `ruta` (absolute) and every folder
  // above it can be changed by root alone (see above); else false with the
  // first offending path and why in `motivo`.
  static bool confiable(const std::string& ruta, std::string& motivo);

  // A folder root is about to use as an instance root (the installer's
  // choice): not a folder of the system (see programa_aceptable), canonical
  // when it exists, and the folder or, when it does not exist yet, its
  // nearest existing parent confiable().
  static bool carpeta_aceptable(const std::string& carpeta, std::string& motivo);

  // The registration rule for a command line: its program is an absolute,
  // canonical path <root>/bin/Tramex, <root> neither "/" nor a folder of the
  // system (under /usr, /etc, /run, ...; /opt, /srv, /var, /home
  // themselves), a regular file, and confiable(). Fills `raiz` with <root>.
  static bool programa_aceptable(const std::string& linea_comando, std::string& raiz, std::string& motivo);

  // mkdir -p: the missing folders of `ruta` are made with exactly `modo`
  // (whatever the umask); an existing one that is not a folder (or is a
  // symbolic link) is an error.
  static bool crea_carpetas(const std::string& ruta, mode_t modo, std::string& motivo);

  // Hands the agent's writable parts of the instance `raiz` to `cuenta`:
  // log/, tmp/ and data/ (made 0750 when missing) and what root owns inside
  // them, and KOR.id (0640). No symbolic link is followed, a file with more
  // than one link is left alone. Done only by root (otherwise nothing to do).
  static bool entrega(const std::string& raiz, const std::string& cuenta, std::string& motivo);

  // Writes a new file `ruta` through `escribe(fd)` under a fresh name in its
  // folder (O_EXCL), with `modo`, then renames it over `ruta`: an existing
  // file or link of that name is replaced, never opened nor followed.
  static bool reemplaza(const std::string& ruta, mode_t modo, const std::function<bool(int)>& escribe);
  static bool reemplaza(const std::string& ruta, mode_t modo, const std::string& datos);
  // Creates `ruta` with `datos` only when nothing of that name exists
  // (O_CREAT | O_EXCL | O_NOFOLLOW): 1 created, 0 already there, -1 failed.
  static int crea_si_falta(const std::string& ruta, mode_t modo, const std::string& datos);
  // Reads the regular file `ruta` without following a symbolic link; false
  // when it is missing or not a regular file.
  static bool lee(const std::string& ruta, std::string& datos);
  // Writes all of `datos` to `fd`.
  static bool escribe_todo(int fd, const std::string& datos);
};

}  // namespace ZEV
