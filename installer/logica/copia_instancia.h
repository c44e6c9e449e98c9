// CopiaInstancia - the file steps of installing or updating an instance:
// the installer's plain files into the instance's bin folder, the identity
// file KOR.id and the check that a configuration is in place.
//
// Rules: every plain file of the source folder is copied over the one in
// bin, except ZEVKOR.cfg and Ambientes.cfg when bin already has them (the
// instance's configuration and presets survive an update) and Log.ins and
// output.csv, which belong to the installer. KOR.id is written only when
// missing: the agent keeps the host's session number in it.
#pragma once

#include <functional>
#include <string>

class CopiaInstancia {
 public:
  using Traza = std::function<void(const std::string&)>;

  static constexpr const char* kConfiguracion = "ZEVKOR.cfg";
  static constexpr const char* kAmbientes = "Ambientes.cfg";
  static constexpr const char* kIdentidad = "KOR.id";
  static constexpr const char* kIdentidadInicial = "0000003333";

  // Whether the source file `nombre` goes to bin, given whether bin already
  // has a file of that name.
  static bool se_copia(const std::string& nombre, bool existe_en_bin);

  // Copies the plain files of `origen` to `bin` by the rules above, in name
  // order, tracing "Copiando => <src> a <dst>" for each. A file is replaced
  // through a temporary one and a rename, so a program file in use keeps
  // running and a failed copy leaves the old file whole; the permissions
  // (the execute bit of the programs) go with the content. Returns the
  // number of files that could not be copied.
  static int copia_archivos(const std::string& origen, const std::string& bin, const Traza& traza);

  // Writes <raiz>/KOR.id with "0000003333" when it does not exist (nor a
  // link of that name), tracing "Generando => <path>". False only when it
  // was missing and could not be written.
  static bool genera_identidad(const std::string& raiz, const Traza& traza);

  // Copies one file through a temporary one (a fresh name, O_EXCL) and a
  // rename; nothing at the destination is opened or followed. True on
  // success.
  static bool copia_archivo(const std::string& desde, const std::string& hacia);
};
