// The records a block-building task gathers: the buffer never takes more
// than MMAX bytes, and a compression that fails keeps the records, is tried
// again after a pause a bounded number of times, and never loses or reorders
// what was gathered.
#include "agent/proto/bloque_agregado.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <string>
#include <vector>

#include "agent/proto/expansor_bloques.h"
#include "agent/proto/unidad.h"

namespace {

// One record of `total` bytes whose content is the letter `c`.
std::vector<unsigned char> registro(int total, unsigned char c) {
  std::vector<unsigned char> r(static_cast<size_t>(total), c);
  escribe_digitos(r.data(), total - 1);
  return r;
}

// The records carried by the pieces of `armador`, decoded back.
std::vector<unsigned char> decodifica(const ArmadorBloques& armador) {
  std::vector<unsigned char> r;
  ExpansorBloques expansor;
  for (const ArmadorBloques::Pieza& pz : armador.piezas()) {
    const unsigned char* p = armador.salida() + pz.inicio;
    if (!pz.es_bloque) {
      r.insert(r.end(), p, p + pz.longitud);
      continue;
    }
    const unsigned char* salida = nullptr;
    uint32_t n = 0;
    EXPECT_EQ(expansor.descomprime(p + PREFIJO_UNIDAD, static_cast<uint32_t>(pz.longitud - PREFIJO_UNIDAD),
                                   100000, salida, n),
              ExpansorBloques::OK);
    r.insert(r.end(), salida, salida + n);
  }
  return r;
}

TEST(BloqueAgregado, NeverTakesMoreThanItsCapacity) {
  BloqueAgregado b(100);
  const auto a = registro(60, 'A');
  const auto c = registro(41, 'C');
  const auto d = registro(40, 'D');
  EXPECT_TRUE(b.agrega(a.data(), a.size()));
  EXPECT_FALSE(b.cabe(c.size()));
  EXPECT_FALSE(b.agrega(c.data(), c.size())) << "one byte past the end";
  EXPECT_EQ(b.largo(), 60u);
  EXPECT_TRUE(b.agrega(d.data(), d.size()));
  EXPECT_EQ(b.largo(), 100u);
  EXPECT_FALSE(b.agrega(d.data(), 1));
  EXPECT_EQ(std::vector<unsigned char>(b.datos(), b.datos() + 60), a);
  b.vacia();
  EXPECT_TRUE(b.cabe(100));
}

// The compression front without its code '1' codec fails exactly like a
// codec that runs out of memory: arma() reports ERROR_COMPRESION.
class CompresionFallida : public ::testing::Test {
 protected:
  void SetUp() override {
    auto& codecs = armador.comprime().codecs;
    zlib = codecs.at('1');
    codecs.erase('1');
    for (unsigned char c : {'A', 'B', 'C'}) {
      auto r = registro(30, c);
      esperado.insert(esperado.end(), r.begin(), r.end());
      ASSERT_TRUE(bloque.agrega(r.data(), r.size()));
    }
  }
  void repone() { armador.comprime().codecs['1'] = zlib; }

  ArmadorBloques armador;
  BloqueAgregado bloque{100};
  Compresion_i* zlib = nullptr;
  std::vector<unsigned char> esperado;
  std::atomic<bool> parar{false};
};

TEST_F(CompresionFallida, BoundedRetriesWithPauseThenRecordsStillThere) {
  int fallos = 0;
  const auto t0 = std::chrono::steady_clock::now();
  int rc = bloque.arma(armador, false, 1, 2, 4, 20, parar, [&] { ++fallos; });
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - t0).count();
  EXPECT_EQ(rc, ArmadorBloques::ERROR_COMPRESION);
  EXPECT_EQ(fallos, 4);
  EXPECT_GE(ms, 3 * 20) << "a pause between attempts, no spin";
  EXPECT_TRUE(armador.piezas().empty());
  ASSERT_EQ(bloque.largo(), esperado.size());
  EXPECT_EQ(std::vector<unsigned char>(bloque.datos(), bloque.datos() + bloque.largo()), esperado);

  // Once the codec works again the same records go, once and in order.
  repone();
  rc = bloque.arma(armador, false, 1, 2, 4, 20, parar, [&] { ++fallos; });
  EXPECT_EQ(rc, ArmadorBloques::OK);
  EXPECT_EQ(fallos, 4);
  EXPECT_EQ(decodifica(armador), esperado);
}

TEST_F(CompresionFallida, StopRequestEndsTheRetries) {
  parar = true;
  int fallos = 0;
  EXPECT_EQ(bloque.arma(armador, false, 1, 2, 1000, 1000, parar, [&] { ++fallos; }),
            ArmadorBloques::ERROR_COMPRESION);
  EXPECT_EQ(fallos, 1);
  EXPECT_EQ(bloque.largo(), esperado.size());
  repone();
}

}  // namespace
