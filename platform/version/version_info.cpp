/*
 * Extracts the version resource from an ELF file by reading its bytes, without loading it.
 * lee_version checks the ELF identification, has secciones collect the section headers for the
 * file's class, looks the section up by name and hands its content to interpreta_version. That
 * function fills the text fields and derives the four numbers through interpreta_numeros. The
 * output is cleared before parsing, so an early failure leaves no values from a previous call.
 */
#include "platform/version/version_info.h"

#include <cstring>
#include <elf.h>
#include <fstream>
#include <vector>

namespace {

constexpr char kSeccion[] = ".zevver";
constexpr char kMagia[] = "ZEVVER1";
// Bounds the buffer lee_version allocates, since the size comes from the file itself.
constexpr uint64_t kMaxSeccion = 64 * 1024;

struct Seccion {
  // nombre is an offset into the section name table, not the text.
  uint64_t nombre, offset, size;
};

bool lee_en(std::ifstream& in, uint64_t offset, void* dst, size_t n) {
  // A failed read leaves error flags that would make the next seek fail; lee_version goes on to
  // other sections after such a failure. A short read also returns false.
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  return static_cast<bool>(in.read(static_cast<char*>(dst), static_cast<std::streamsize>(n)));
}

// Section headers of an ELF file of either class, in the file's byte order
// only when it is the host's (little-endian x86-64 here).
template <class Ehdr, class Shdr>
bool secciones(std::ifstream& in, std::vector<Seccion>& out, uint16_t& shstrndx) {
  Ehdr eh;
  if (!lee_en(in, 0, &eh, sizeof eh)) return false;
  // Headers are read at a stride of sizeof(Shdr), so the file's entry size must match it.
  if (eh.e_shentsize != sizeof(Shdr) || eh.e_shnum == 0 || eh.e_shnum > 4096) return false;
  shstrndx = eh.e_shstrndx;
  // Together with one entry pushed per header, this makes ss[shstrndx] valid in lee_version.
  if (shstrndx >= eh.e_shnum) return false;
  for (uint16_t i = 0; i < eh.e_shnum; ++i) {
    Shdr sh;
    if (!lee_en(in, eh.e_shoff + static_cast<uint64_t>(i) * sizeof(Shdr), &sh, sizeof sh))
      return false;
    out.push_back({sh.sh_name, sh.sh_offset, sh.sh_size});
  }
  return true;
}

void limpia(VersionInfo& out) { out = VersionInfo(); }

}  // namespace

std::string VersionInfo::version_texto() const {
  return std::to_string(mayor) + "." + std::to_string(menor) + "." + std::to_string(build) + "." +
         std::to_string(revision);
}

// Parsing stops at the first part without digits or not followed by a dot. "4.70000.2-rc" gives 4,
// 4464 (70000 - 65536), 2 and 0.
void interpreta_numeros(const std::string& texto, uint16_t& a, uint16_t& b, uint16_t& c,
                        uint16_t& d) {
  uint16_t* partes[4] = {&a, &b, &c, &d};
  for (uint16_t* p : partes) *p = 0;
  size_t i = 0;
  for (int n = 0; n < 4 && i <= texto.size(); ++n) {
    unsigned long v = 0;
    bool alguno = false;
    while (i < texto.size() && texto[i] >= '0' && texto[i] <= '9') {
      v = v * 10 + static_cast<unsigned long>(texto[i] - '0');
      // Capping at each digit keeps a long run from growing without limit; a capped part ends up
      // as 65535.
      if (v > 0xFFFFFFFFul) v = 0xFFFFFFFFul;
      ++i;
      alguno = true;
    }
    if (!alguno) break;
    *partes[n] = static_cast<uint16_t>(v & 0xFFFF);
    if (i >= texto.size() || texto[i] != '.') break;
    ++i;
  }
}

bool interpreta_version(const char* data, size_t size, VersionInfo& out) {
  limpia(out);
  // sizeof counts the terminating NUL, so the magic must match as a whole 8-byte string.
  if (!data || size < sizeof kMagia || memcmp(data, kMagia, sizeof kMagia) != 0) return false;
  size_t i = sizeof kMagia;
  while (i < size && data[i] != '\0') {
    const char* inicio = data + i;
    const void* fin = memchr(inicio, '\0', size - i);
    // Without a closing NUL the entry runs to the end of the data, never past it.
    size_t largo = fin ? static_cast<size_t>(static_cast<const char*>(fin) - inicio) : size - i;
    std::string entrada(inicio, largo);
    i += largo + 1;
    size_t igual = entrada.find('=');
    if (igual == std::string::npos) continue;
    std::string campo = entrada.substr(0, igual), valor = entrada.substr(igual + 1);
    if (campo == "CompanyName") out.CompanyName = valor;
    else if (campo == "FileDescription") out.FileDescription = valor;
    else if (campo == "FileVersion") out.FileVersion = valor;
    else if (campo == "InternalName") out.InternalName = valor;
    else if (campo == "LegalCopyright") out.LegalCopyright = valor;
    else if (campo == "OriginalFilename") out.OriginalFilename = valor;
    else if (campo == "ProductName") out.ProductName = valor;
    else if (campo == "ProductVersion") out.ProductVersion = valor;
  }
  interpreta_numeros(out.ProductVersion, out.mayor, out.menor, out.build, out.revision);
  return true;
}

bool lee_version(const std::string& path, VersionInfo& out) {
  limpia(out);
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  unsigned char ident[EI_NIDENT];
  if (!lee_en(in, 0, ident, sizeof ident)) return false;
  // Headers are copied straight into host structures, so only little-endian files are accepted.
  if (memcmp(ident, ELFMAG, SELFMAG) != 0 || ident[EI_DATA] != ELFDATA2LSB) return false;
  std::vector<Seccion> ss;
  uint16_t shstrndx = 0;
  bool ok = ident[EI_CLASS] == ELFCLASS64 ? secciones<Elf64_Ehdr, Elf64_Shdr>(in, ss, shstrndx)
            : ident[EI_CLASS] == ELFCLASS32 ? secciones<Elf32_Ehdr, Elf32_Shdr>(in, ss, shstrndx)
                                            : false;
  if (!ok) return false;
  const Seccion& nombres = ss[shstrndx];
  for (const Seccion& s : ss) {
    // The comparison takes 8 bytes, NUL included, so a longer name with the same start does not
    // match. With a 100-byte table, offset 93 is skipped because 93 + 8 exceeds it.
    if (s.nombre + sizeof kSeccion > nombres.size) continue;
    char n[sizeof kSeccion];
    if (!lee_en(in, nombres.offset + s.nombre, n, sizeof n)) continue;
    if (memcmp(n, kSeccion, sizeof kSeccion) != 0) continue;
    // The first section with this name decides; later ones are not tried.
    if (s.size == 0 || s.size > kMaxSeccion) return false;
    std::vector<char> datos(s.size);
    if (!lee_en(in, s.offset, datos.data(), datos.size())) return false;
    return interpreta_version(datos.data(), datos.size(), out);
  }
  return false;
}
