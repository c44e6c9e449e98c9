// The two fronts (Cifra, Comprime) share one registry: what each family
// reports on standard error differs. Cifra writes one line per failed
// one-buffer call, in both calling modes; its pieces form, Comprime, and
// every call with an unregistered code write nothing of their own.
#include <gtest/gtest.h>

#include <string>

#include "libqor/codec/cifrado_pool.h"
#include "libqor/codec/compresion_pool.h"

namespace {

const unsigned char kDatos[40] = "market record";

struct Pools {
  Cifrado_Pool k;  // no keys set: every real cipher fails with -3
  Compresion_Pool z;
  unsigned char salida[8];  // too small for any compressed or enciphered form
  uint32_t cap = sizeof salida;
  uint32_t n = 40;  // input length of the allocating calls
};

// Runs one call; the allocating calls give -1 for a null result.
using Llamada = int (*)(Pools&);

struct CasoFrente {
  const char* nombre;
  Llamada llamada;
  int rc;
  const char* stderr_esperado;
};

int nulo(unsigned char* p) {
  delete[] p;
  return p ? 0 : -1;
}

class Frentes : public ::testing::TestWithParam<CasoFrente> {};

TEST_P(Frentes, ResultAndWhatTheFrontWritesOnStderr) {
  const CasoFrente c = GetParam();
  Pools p;
  testing::internal::CaptureStderr();
  const int rc = c.llamada(p);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), c.stderr_esperado);
  EXPECT_EQ(rc, c.rc);
}

const unsigned char* const kPiezas[] = {kDatos, kDatos + 20};
const uint32_t kLongitudes[] = {20, 20};

INSTANTIATE_TEST_SUITE_P(
    Casos, Frentes,
    ::testing::Values(
        CasoFrente{"cifrar_en_sin_clave",
                   [](Pools& p) { return p.k.cifra.cifrar_en(kDatos, 40, p.salida, p.cap, '3'); }, -3,
                   "Cifra::cifra()=>-3\n"},
        CasoFrente{"descifrar_en_sin_clave",
                   [](Pools& p) { return p.k.cifra.descifrar_en(kDatos, 32, p.salida, p.cap, '1'); }, -3,
                   "Cifra::descifra()=>-3\n"},
        CasoFrente{"cifrar_en_sin_sitio",
                   [](Pools& p) { return p.k.cifra.cifrar_en(kDatos, 40, p.salida, p.cap, '0'); }, -1,
                   "Cifra::cifra()=>-1\n"},
        CasoFrente{"cifrar_piezas_sin_clave",
                   [](Pools& p) { return nulo(p.k.cifra.cifrar(kPiezas, kLongitudes, 2, p.n, '3')); }, -1, ""},
        CasoFrente{"cifrar_en_codigo_desconocido",
                   [](Pools& p) { return p.k.cifra.cifrar_en(kDatos, 40, p.salida, p.cap, '7'); }, -1, ""},
        CasoFrente{"descifrar_codigo_desconocido",
                   [](Pools& p) { return nulo(p.k.cifra.descifrar(kDatos, p.n, '7')); }, -1, ""},
        CasoFrente{"comprimir_en_sin_sitio",
                   [](Pools& p) { return p.z.comprime.comprimir_en(kDatos, 40, p.salida, p.cap, '0'); }, -1, ""},
        CasoFrente{"descomprimir_en_codigo_desconocido",
                   [](Pools& p) { return p.z.comprime.descomprimir_en(kDatos, 40, p.salida, p.cap, '9'); }, -1,
                   ""},
        CasoFrente{"comprimir_piezas_codigo_desconocido",
                   [](Pools& p) { return nulo(p.z.comprime.comprimir(kPiezas, kLongitudes, 2, p.n, '9')); },
                   -1, ""}),
    [](const ::testing::TestParamInfo<CasoFrente>& i) { return std::string(i.param.nombre); });

}  // namespace
