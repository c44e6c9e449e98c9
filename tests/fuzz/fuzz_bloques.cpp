// Fuzz target: opening a block from the host or the client on arbitrary
// bytes: decipher with the session-key cipher (code '3'), then decompress
// (code '1') with the MMAX limit, the way the local connection handler and
// the host reader do. Checks that a result never exceeds the limit, that an
// over-long result is reported as such, and that nothing reads or writes
// outside the buffers (address sanitizer).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "agent/proto/expansor_bloques.h"

namespace {

void verifica(bool c) {
  if (!c) __builtin_trap();
}

ExpansorBloques& expansor() {
  static ExpansorBloques* e = [] {
    auto* x = new ExpansorBloques();
    unsigned char clave[32];
    for (int i = 0; i < 32; ++i) clave[i] = static_cast<unsigned char>(i * 7 + 1);
    x->cifra().obtener('3')->set_clave(clave, 32, 0);
    return x;
  }();
  return *e;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte picks the limit (small limits reach the over-long path).
  const uint32_t maximo = data[0] & 1 ? 50000u : 16u + data[0];
  std::vector<unsigned char> b(data + 1, data + size);
  ExpansorBloques& e = expansor();

  const unsigned char* salida = nullptr;
  uint32_t n = 0;
  int rc = e.descomprime(b.data(), static_cast<uint32_t>(b.size()), maximo, salida, n);
  if (rc == ExpansorBloques::OK) verifica(n > 0 && n <= maximo && salida != nullptr);
  if (rc == ExpansorBloques::LARGO_EXCESIVO) verifica(n > maximo);

  const unsigned char* claro = nullptr;
  uint32_t m = 0;
  if (e.descifra(b.data(), static_cast<uint32_t>(b.size()), claro, m) == ExpansorBloques::OK) {
    verifica(m > 0 && m <= b.size() + 64);
    std::vector<unsigned char> copia(claro, claro + m);
    rc = e.descomprime(copia.data(), m, maximo, salida, n);
    if (rc == ExpansorBloques::OK) verifica(n > 0 && n <= maximo);
  }
  return 0;
}
