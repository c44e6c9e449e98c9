// Fuzz target: both socket readers fed from a byte stream (a socket pair
// whose writing end is closed after the input): the availability read of
// the record connections must hand out every byte once and in order, and
// the fixed-record read must hand out whole units that match the length
// rule, or stop at an invalid header, never reading past its buffer; the
// buffered fixed-record reader must hand out the same units.
#include <sys/socket.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "agent/proto/reg_read_fix.h"
#include "agent/proto/regzev_read.h"
#include "agent/proto/unidad.h"

namespace {

void verifica(bool c) {
  if (!c) __builtin_trap();
}

// A socket pair holding `datos`, its writing end closed; -1 on failure.
int flujo(const uint8_t* datos, size_t n) {
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM, 0, sv) != 0) return -1;
  int grande = 1 << 20;
  setsockopt(sv[0], SOL_SOCKET, SO_SNDBUF, &grande, sizeof grande);
  size_t hecho = 0;
  while (hecho < n) {
    ssize_t w = write(sv[0], datos + hecho, n - hecho);
    if (w <= 0) break;
    hecho += static_cast<size_t>(w);
  }
  close(sv[0]);
  return sv[1];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 200000) return 0;

  // Availability read: the concatenation of what it hands out is the input.
  int fd = flujo(data, size);
  if (fd < 0) return 0;
  std::vector<unsigned char> todo;
  std::vector<unsigned char> buf(REGZEV_MAX_LECTURA);
  for (;;) {
    int resultado = 0, leidos = 0;
    const int r = REGZEV_Read(buf.data(), fd, resultado, nullptr, "fuzz", false, &leidos);
    verifica(leidos >= 0 && static_cast<size_t>(leidos) <= REGZEV_MAX_LECTURA);
    todo.insert(todo.end(), buf.begin(), buf.begin() + leidos);
    if (r <= 0) break;
  }
  close(fd);
  verifica(todo.size() == size && (size == 0 || std::memcmp(todo.data(), data, size) == 0));

  // Fixed-record read: whole units in order, each as the length rule says.
  fd = flujo(data, size);
  if (fd < 0) return 0;
  std::vector<unsigned char> unidad(REG_FIX_MAX);
  std::vector<int> resultados;
  size_t pos = 0;
  for (;;) {
    bool bloque = false;
    int longitud = 0;
    const int r = REG_ReadFix(unidad.data(), fd, nullptr, bloque, longitud, "fuzz", 0);
    resultados.push_back(r);
    if (r <= 0) break;
    verifica(r <= REG_FIX_MAX && pos + static_cast<size_t>(r) <= size);
    verifica(std::memcmp(unidad.data(), data + pos, static_cast<size_t>(r)) == 0);
    bool b2 = false;
    verifica(longitud_fix(data + pos, &b2) == r && b2 == bloque);
    pos += static_cast<size_t>(r);
  }
  close(fd);
  // The buffered reader (with a buffer smaller than a unit, of a few units,
  // or the usual one) hands out exactly what the direct read did.
  static const size_t capacidades[] = {16, 4096, LectorFix::CAPACIDAD_DEFECTO};
  fd = flujo(data, size);
  if (fd < 0) return 0;
  {
    LectorFix lector(fd, capacidades[size % 3]);
    pos = 0;
    for (size_t i = 0;; ++i) {
      bool bloque = false;
      int longitud = 0;
      const int r = lector.lee(unidad.data(), nullptr, bloque, longitud, "fuzz", 0);
      verifica(i < resultados.size() && (r == resultados[i] || (r <= 0 && resultados[i] <= 0)));
      if (r <= 0) break;
      verifica(std::memcmp(unidad.data(), data + pos, static_cast<size_t>(r)) == 0);
      pos += static_cast<size_t>(r);
    }
  }
  close(fd);
  return 0;
}
