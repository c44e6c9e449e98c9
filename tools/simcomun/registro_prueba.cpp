/*
 * Builds and checks test messages in two forms, EBCDIC records and FIX messages. Filler is derived
 * from the sequence number, and the record reader regenerates it from the sequence it finds, so no
 * copy of what was sent is needed. The FIX reader relies on the checksum instead. Both readers
 * return false without their marker and report damage through `intacto`.
 */
#include "tools/simcomun/registro_prueba.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "agent/proto/unidad.h"
#include "libqor/util/utilidades.h"

namespace {

const unsigned char MAGIA[4] = {0xE2, 0xC9, 0xD4, 0xC3};  // EBCDIC "SIMC"

void pon64(unsigned char* p, uint64_t v) {
  for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v);
}
uint64_t toma64(const unsigned char* p) {
  uint64_t v = 0;
  for (int i = 0; i < 8; ++i) v = v << 8 | p[i];
  return v;
}

// Filler byte i of record `s`.
struct Relleno {
  // The + 1 gives sequence 0 a nonzero state; a xorshift state of 0 would stay 0.
  explicit Relleno(uint64_t s, bool aleatorio) : x_(s * 0x9E3779B97F4A7C15ULL + 1), s_(s), aleatorio_(aleatorio) {}
  // In random mode `i` is ignored and each call advances the state, so writer and reader must both
  // call it once per byte, in order from the first filler byte.
  unsigned char siguiente(size_t i) {
    if (!aleatorio_) return tabla_ascii_a_ebcdic[static_cast<unsigned char>('A' + (s_ + i) % 26)];
    x_ ^= x_ << 13;
    x_ ^= x_ >> 7;
    x_ ^= x_ << 17;
    return static_cast<unsigned char>(x_);
  }
  uint64_t x_, s_;
  bool aleatorio_;
};

}  // namespace

void escribe_registro_prueba(unsigned char* p, size_t tamano, const char agente[4], uint64_t secuencia,
                             uint64_t tiempo_ns, bool aleatorio) {
  // The length field holds the size less one: 28 bytes give 27.
  escribe_digitos(p, static_cast<int>(tamano) - 1);
  ascii_a_ebcdic(agente, p + 4, 4);
  std::memcpy(p + 8, MAGIA, 4);
  pon64(p + 12, secuencia);
  pon64(p + 20, tiempo_ns);
  Relleno r(secuencia, aleatorio);
  for (size_t i = MIN_REGISTRO_PRUEBA; i < tamano; ++i) p[i] = r.siguiente(i);
}

bool lee_registro_prueba(const unsigned char* p, size_t n, uint64_t& secuencia, uint64_t& tiempo_ns, bool aleatorio,
                         bool& intacto) {
  if (n < MIN_REGISTRO_PRUEBA || std::memcmp(p + 8, MAGIA, 4) != 0) return false;
  secuencia = toma64(p + 12);
  tiempo_ns = toma64(p + 20);
  // A wrong length already settles `intacto`, and the filler loop is then skipped.
  intacto = valor_digitos(p) == static_cast<int>(n) - 1;
  Relleno r(secuencia, aleatorio);
  for (size_t i = MIN_REGISTRO_PRUEBA; i < n && intacto; ++i) intacto = p[i] == r.siguiente(i);
  return true;
}

bool escribe_fix_prueba(unsigned char* p, size_t tamano, uint64_t secuencia, uint64_t tiempo_ns) {
  if (tamano < MIN_FIX_PRUEBA || tamano > static_cast<size_t>(MAX_UNIDAD_FIX)) return false;
  char cab[64];
  const int lc = std::snprintf(cab, sizeof cab, "35=D\x01" "49=SIMC\x01" "34=%llu\x01" "52=%llu\x01" "58=",
                               static_cast<unsigned long long>(secuencia), static_cast<unsigned long long>(tiempo_ns));
  // Total = 10 + 2 + n + 1 + g + 7 with n the digits of the body length g.
  for (int n = 1; n <= 4; ++n) {
    // The length field's own width changes the body length, so each width is tried. For 120 bytes,
    // n=1 gives 99 (two digits, rejected) and n=2 gives 98, which fits. A size that fits no width,
    // such as 122, ends in false.
    const long g = static_cast<long>(tamano) - 20 - n;
    if (g <= 0 || static_cast<int>(std::to_string(g).size()) != n) continue;
    // The body also holds the SOH that closes field 58, hence the - 1.
    const long relleno = g - lc - 1;
    if (relleno < 0) return false;
    std::string m = "8=FIX.4.4\x01" "9=" + std::to_string(g) + "\x01" + std::string(cab, static_cast<size_t>(lc));
    for (long i = 0; i < relleno; ++i) m.push_back(static_cast<char>('A' + (secuencia + static_cast<uint64_t>(i)) % 26));
    m.push_back('\x01');
    unsigned suma = 0;
    for (unsigned char c : m) suma += c;
    char fin[8];
    std::snprintf(fin, sizeof fin, "10=%03u\x01", suma % 256);
    m += fin;
    if (m.size() != tamano) return false;
    std::memcpy(p, m.data(), m.size());
    return true;
  }
  return false;
}

bool lee_fix_prueba(const unsigned char* p, size_t n, uint64_t& secuencia, uint64_t& tiempo_ns, bool& intacto) {
  const std::string m(reinterpret_cast<const char*>(p), n);
  const size_t marca = m.find("\x01" "49=SIMC\x01" "34=");
  if (marca == std::string::npos) return false;
  // 12 is the length of the marker just found, SOH characters included; the number stops at the
  // next SOH.
  secuencia = std::strtoull(m.c_str() + marca + 12, nullptr, 10);
  const size_t t = m.find("\x01" "52=", marca);
  tiempo_ns = t == std::string::npos ? 0 : std::strtoull(m.c_str() + t + 4, nullptr, 10);
  // The checksum field covers everything before it.
  unsigned suma = 0;
  const size_t cs = m.rfind("\x01" "10=");
  intacto = cs != std::string::npos && n >= 7;
  if (intacto) {
    // Includes the SOH at `cs`, which ends the last summed field.
    for (size_t i = 0; i <= cs; ++i) suma += static_cast<unsigned char>(m[i]);
    intacto = std::atoi(m.c_str() + cs + 4) == static_cast<int>(suma % 256);
  }
  return true;
}
