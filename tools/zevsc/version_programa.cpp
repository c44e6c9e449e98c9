#include "tools/zevsc/version_programa.h"

#include <elf.h>

#include <cstring>
#include <fstream>
#include <vector>

namespace {

// Reads the ".zevver" section of an ELF64 file: "ZEVVER1\0" then
// "Field=Value\0" entries ending with an empty one.
bool lee_seccion(const std::string& ruta, std::vector<char>& datos) {
  std::ifstream f(ruta, std::ios::binary);
  if (!f) return false;
  Elf64_Ehdr eh;
  if (!f.read(reinterpret_cast<char*>(&eh), sizeof eh)) return false;
  if (std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64 ||
      eh.e_shentsize != sizeof(Elf64_Shdr) || eh.e_shnum == 0 || eh.e_shstrndx >= eh.e_shnum ||
      eh.e_shnum > 4096)
    return false;
  std::vector<Elf64_Shdr> sh(eh.e_shnum);
  f.seekg(static_cast<std::streamoff>(eh.e_shoff));
  if (!f.read(reinterpret_cast<char*>(sh.data()),
              static_cast<std::streamsize>(sh.size() * sizeof(Elf64_Shdr))))
    return false;
  const Elf64_Shdr& tabla = sh[eh.e_shstrndx];
  if (tabla.sh_size > (1u << 20)) return false;
  std::vector<char> nombres(tabla.sh_size + 1, '\0');
  f.seekg(static_cast<std::streamoff>(tabla.sh_offset));
  if (!f.read(nombres.data(), static_cast<std::streamsize>(tabla.sh_size))) return false;
  for (const Elf64_Shdr& s : sh) {
    if (s.sh_name >= tabla.sh_size || std::strcmp(&nombres[s.sh_name], ".zevver") != 0) continue;
    if (s.sh_size == 0 || s.sh_size > 65536 || s.sh_type == SHT_NOBITS) return false;
    datos.assign(s.sh_size + 1, '\0');
    f.seekg(static_cast<std::streamoff>(s.sh_offset));
    return static_cast<bool>(f.read(datos.data(), static_cast<std::streamsize>(s.sh_size)));
  }
  return false;
}

}  // namespace

std::string version_programa(const std::string& ruta) {
  if (ruta.empty()) return std::string();
  std::vector<char> datos;
  if (!lee_seccion(ruta, datos) || std::strcmp(datos.data(), "ZEVVER1") != 0) return std::string();
  const std::string campo = "FileVersion=";
  for (size_t i = 8; i < datos.size() && datos[i] != '\0';) {
    std::string entrada(&datos[i]);
    if (entrada.compare(0, campo.size(), campo) == 0) return entrada.substr(campo.size());
    i += entrada.size() + 1;
  }
  return std::string();
}
