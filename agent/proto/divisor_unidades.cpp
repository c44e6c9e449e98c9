/*
 * Keeps unread bytes as one range from inicio_ to fin_ in a fixed buffer: adding moves fin_,
 * taking a unit moves inicio_, and the range shifts to the front only when the tail runs short.
 */
#include "agent/proto/divisor_unidades.h"

#include <cstring>

DivisorUnidades::DivisorUnidades(Modo modo, size_t capacidad)
    : modo_(modo), capacidad_(capacidad < MAX_UNIDAD ? MAX_UNIDAD : capacidad), buf_(new unsigned char[capacidad_]) {}

void DivisorUnidades::compacta() {
  if (inicio_ == 0) return;
  const size_t n = fin_ - inicio_;
  if (n > 0) std::memmove(buf_.get(), buf_.get() + inicio_, n);
  inicio_ = 0;
  fin_ = n;
}

unsigned char* DivisorUnidades::espacio() {
  // An empty range rewinds without copying; otherwise the bytes move only when less than
  // MAX_UNIDAD is left behind them.
  if (inicio_ == fin_) inicio_ = fin_ = 0;
  else if (capacidad_ - fin_ < MAX_UNIDAD) compacta();
  return buf_.get() + fin_;
}

size_t DivisorUnidades::libre() {
  espacio();
  return capacidad_ - fin_;
}

void DivisorUnidades::agrega(size_t n) { fin_ += n <= capacidad_ - fin_ ? n : capacidad_ - fin_; }

bool DivisorUnidades::agrega(const void* datos, size_t n) {
  if (n > capacidad_ - fin_) compacta();
  if (n > capacidad_ - fin_) return false;
  std::memcpy(buf_.get() + fin_, datos, n);
  fin_ += n;
  return true;
}

int DivisorUnidades::siguiente(const unsigned char*& datos, Unidad& u) {
  const unsigned char* p = buf_.get() + inicio_;
  const size_t n = fin_ - inicio_;
  int r;
  if (modo_ == Modo::fix) {
    bool bloque = false;
    r = siguiente_unidad_fix(p, n, &bloque);
    if (r > 0) {
      u.clase = bloque ? ClaseUnidad::bloque : ClaseUnidad::registro;
      u.longitud = static_cast<size_t>(r);
      u.tipo_bloque = bloque ? 1 : 0;
    }
  } else {
    r = siguiente_unidad(p, n, u);
  }
  // inicio_ advances only for a whole unit, so after 0 or -1 the same bytes are examined again.
  if (r <= 0) return r < 0 ? -1 : 0;
  datos = p;
  inicio_ += static_cast<size_t>(r);
  return 1;
}
