/*
 * Looks up a program's file version, skipping the read for an empty path.
 */
#include "tools/zevsc/version_programa.h"

#include "platform/version/version_info.h"

std::string version_programa(const std::string& ruta) {
  VersionInfo v;
  if (ruta.empty() || !lee_version(ruta, v)) return std::string();
  return v.FileVersion;
}
