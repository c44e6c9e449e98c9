// Fuzz target: the unit-length rule, the stream splitter, the FIX length rule
// and the message 0007 parsers, on arbitrary bytes. Checks that every unit
// handed out lies inside the input, that the splitter gives the same units
// however the input is cut, and that nothing reads past what it was given.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "agent/proto/divisor_unidades.h"
#include "agent/proto/respuesta_7.h"
#include "agent/proto/unidad.h"

namespace {

void verifica(bool c) {
  if (!c) __builtin_trap();
}

struct Trozo {
  size_t pos, len;
};

// Units of `p`, walked directly; stops at the first incomplete or invalid one.
std::vector<Trozo> recorre(const unsigned char* p, size_t n, bool fix, int& final) {
  std::vector<Trozo> v;
  size_t pos = 0;
  for (;;) {
    Unidad u;
    bool bloque = false;
    const int r = fix ? siguiente_unidad_fix(p + pos, n - pos, &bloque) : siguiente_unidad(p + pos, n - pos, u);
    if (r <= 0) {
      final = r;
      return v;
    }
    verifica(static_cast<size_t>(r) <= n - pos);
    if (fix) {
      verifica(r >= MIN_UNIDAD_FIX && r <= MAX_UNIDAD_FIX);
    } else {
      verifica(r >= static_cast<int>(PREFIJO_UNIDAD) && static_cast<size_t>(r) <= MAX_UNIDAD);
      verifica(u.longitud == static_cast<size_t>(r));
    }
    v.push_back({pos, static_cast<size_t>(r)});
    pos += static_cast<size_t>(r);
  }
}

// The same through the splitter, fed in pieces whose sizes come from `semilla`.
std::vector<Trozo> divide(const unsigned char* p, size_t n, bool fix, uint8_t semilla, int& final) {
  DivisorUnidades d(fix ? DivisorUnidades::Modo::fix : DivisorUnidades::Modo::registros, 4 * MAX_UNIDAD);
  std::vector<Trozo> v;
  size_t dado = 0, tomado = 0;
  final = 0;
  while (true) {
    const unsigned char* u = nullptr;
    Unidad un;
    int r;
    while ((r = d.siguiente(u, un)) == 1) {
      verifica(std::memcmp(u, p + tomado, un.longitud) == 0);
      v.push_back({tomado, un.longitud});
      tomado += un.longitud;
    }
    if (r < 0) {
      final = -1;
      return v;
    }
    if (dado == n) return v;
    size_t k = 1 + (semilla * 131u + dado * 7u) % 9000;
    if (k > n - dado) k = n - dado;
    if (k > d.libre()) k = d.libre();
    std::memcpy(d.espacio(), p + dado, k);
    d.agrega(k);
    dado += k;
    semilla = static_cast<uint8_t>(semilla * 33 + 1);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exact-size copy so any over-read is caught by the address sanitizer.
  std::vector<unsigned char> b(data, data + size);
  const unsigned char* p = b.data();
  for (bool fix : {false, true}) {
    int f1 = 0, f2 = 0;
    std::vector<Trozo> a = recorre(p, size, fix, f1);
    std::vector<Trozo> c = divide(p, size, fix, size ? p[0] : 0, f2);
    verifica(a.size() == c.size());
    for (size_t i = 0; i < a.size(); ++i) verifica(a[i].pos == c[i].pos && a[i].len == c[i].len);
    verifica((f1 < 0) == (f2 < 0));
  }
  if (size >= CABECERA_FIX) {
    bool bloque = false;
    const int t = longitud_fix(p, &bloque);
    verifica(bloque == (p[4] == 1));
    (void)t;
  }
  if (size >= PREFIJO_UNIDAD) (void)valor_digitos(p);
  if (es_mensaje_7(p, size)) {
    Presentacion pr;
    if (lee_presentacion(p, size, pr)) verifica(pr.version.size() + 48 <= size);
    if (size >= 42) {
      Respuesta7 r;
      lee_respuesta_7(p, r);
    }
  }
  return 0;
}
