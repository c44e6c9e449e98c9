// Reads the version resource that every program of the project carries in
// its ELF section ".zevver" (see version_resource.cpp.in), without running it.
#pragma once

#include <cstdint>
#include <string>

struct VersionInfo {
  // The eight text fields; empty when absent.
  std::string CompanyName, FileDescription, FileVersion, InternalName, LegalCopyright,
      OriginalFilename, ProductName, ProductVersion;
  // ProductVersion as four 16-bit numbers (0.0.0.0 when it cannot be read).
  uint16_t mayor = 0, menor = 0, build = 0, revision = 0;

  // "mayor.menor.build.revision"
  std::string version_texto() const;
};

// Fills `out` from the program file at `path`. Returns false, leaving `out`
// empty and 0.0.0.0, when the file cannot be read, is not an ELF file or has
// no version resource.
bool lee_version(const std::string& path, VersionInfo& out);

// Parses the content of a ".zevver" section (magic "ZEVVER1", NUL, then
// "Field=Value" entries each ending in NUL, then one more NUL). False when
// the magic is missing.
bool interpreta_version(const char* data, size_t size, VersionInfo& out);

// Reads "a.b.c.d" (missing parts are 0; each part cut to 16 bits).
void interpreta_numeros(const std::string& texto, uint16_t& a, uint16_t& b, uint16_t& c,
                        uint16_t& d);
