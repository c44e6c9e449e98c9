// Opening a block's compressed payload under a length limit: a result within
// the limit is given, a longer one is refused as too long with the length it
// has, and a corrupt one as an error, wherever in the stream the fault is.
#include "agent/proto/expansor_bloques.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "libqor/codec/compresion_pool.h"

namespace {

using Bytes = std::vector<unsigned char>;

// Text records like a relay block's, of `n` bytes.
Bytes registros(size_t n) {
  Bytes b;
  for (unsigned i = 0; b.size() < n; ++i) {
    const std::string r = "0099REGISTRO " + std::to_string(i * 7919 % 100003) + " COMPRA 100 ALFA\n";
    b.insert(b.end(), r.begin(), r.end());
  }
  b.resize(n);
  return b;
}

struct CasoExpansion {
  const char* nombre;
  size_t plano;     // bytes compressed
  uint32_t maximo;  // the limit
  int dano;         // 0 none; 1 the Adler-32 trailer; 2 a byte in the middle of the stream
  int rc;
  uint32_t longitud;  // expected on return
};

class ExpansionLimitada : public ::testing::TestWithParam<CasoExpansion> {};

TEST_P(ExpansionLimitada, ResultLengthAndKind) {
  const CasoExpansion c = GetParam();
  const Bytes plano = registros(c.plano);
  Compresion_Pool pool;
  uint32_t n = static_cast<uint32_t>(plano.size());
  std::unique_ptr<unsigned char[]> z(pool.comprime.comprimir(plano.data(), n, '1'));
  ASSERT_TRUE(z);
  if (c.dano == 1) z[n - 1] ^= 0x01;
  if (c.dano == 2) z[n / 2] ^= 0x01;

  ExpansorBloques e;
  const unsigned char* salida = nullptr;
  uint32_t longitud = 12345;
  testing::internal::CaptureStderr();
  const int rc = e.descomprime(z.get(), n, c.maximo, salida, longitud);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(rc, c.rc);
  EXPECT_EQ(longitud, c.longitud);
  if (rc == ExpansorBloques::OK) {
    EXPECT_EQ(Bytes(salida, salida + longitud), plano);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Casos, ExpansionLimitada,
    ::testing::Values(CasoExpansion{"dentro", 30000, 50000, 0, ExpansorBloques::OK, 30000},
                      CasoExpansion{"justo_el_limite", 50000, 50000, 0, ExpansorBloques::OK, 50000},
                      CasoExpansion{"un_byte_de_mas", 50001, 50000, 0, ExpansorBloques::LARGO_EXCESIVO, 50001},
                      CasoExpansion{"muy_largo", 400000, 50000, 0, ExpansorBloques::LARGO_EXCESIVO, 400000},
                      CasoExpansion{"suma_danada", 30000, 50000, 1, ExpansorBloques::ERROR, 0},
                      CasoExpansion{"largo_y_suma_danada", 80000, 50000, 1, ExpansorBloques::ERROR, 0},
                      CasoExpansion{"largo_y_dano_en_medio", 80000, 50000, 2, ExpansorBloques::ERROR, 0}),
    [](const ::testing::TestParamInfo<CasoExpansion>& i) { return std::string(i.param.nombre); });

TEST(ExpansionLimitada, EmptyAndGarbageAreErrors) {
  ExpansorBloques e;
  const unsigned char basura[] = "no es un bloque comprimido";
  const unsigned char* salida = nullptr;
  uint32_t longitud = 7;
  testing::internal::CaptureStderr();
  EXPECT_EQ(e.descomprime(basura, 0, 50000, salida, longitud), ExpansorBloques::ERROR);
  EXPECT_EQ(longitud, 0u);
  EXPECT_EQ(e.descomprime(basura, sizeof basura, 50000, salida, longitud), ExpansorBloques::ERROR);
  EXPECT_EQ(longitud, 0u);
  testing::internal::GetCapturedStderr();
}

}  // namespace
