#include "agent/proto/entramado.h"

#include "agent/proto/unidad.h"

namespace {

// Length-prefixed units laid back to back; trailing bytes that make no whole
// unit count as one more.
int cuenta_unidades_registro(const unsigned char* p, size_t n) {
  int cuantas = 0;
  size_t off = 0;
  while (off < n) {
    Unidad u;
    const int l = siguiente_unidad(p + off, n - off, u);
    ++cuantas;
    if (l <= 0) break;
    off += static_cast<size_t>(l);
  }
  return cuantas;
}

}  // namespace

// Constant-initialised (no code runs at start-up), so other constants may
// point at them. Fields in the order of entramado.h.
const Entramado ENTRAMADO_REGISTRO = {
    false,
    cuenta_unidades_registro,
    {0, nullptr},
    "%s::svc()=>ERROR ENVIANDO A H=%d  error=%d,%d Puerto Local %d \n",
};

const Entramado ENTRAMADO_FIX = {
    true,
    cuenta_unidades_fix,
    {0, "%s::Svc() data sin comprimir\n"},
    "%s::svc()=>ERROR ENVIANDO A H=%d  error=%d,%d\n",
};
