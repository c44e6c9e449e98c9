// The block relay: blocks are worked on in the order handed over, each once,
// with the bytes handed over, the gatherer never more than EN_ESPERA blocks
// ahead; a kept block is tried again; the first failure sticks and later
// blocks are dropped; the end waits for the blocks handed over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "agent/hilos/relevo_bloques.h"

namespace {

constexpr size_t CAPACIDAD = 64;

// A block whose first four bytes carry its number and whose length says it too.
size_t llena(std::vector<unsigned char>& b, uint32_t numero) {
  std::memcpy(b.data(), &numero, sizeof numero);
  const size_t n = 4 + numero % (CAPACIDAD - 4);
  for (size_t i = 4; i < n; ++i) b[i] = static_cast<unsigned char>(numero + i);
  return n;
}

struct Vistos {
  std::mutex mtx;
  std::vector<uint32_t> numeros;
  bool intactos = true;
  void anota(const unsigned char* d, size_t n) {
    uint32_t numero;
    std::memcpy(&numero, d, sizeof numero);
    bool ok = n == 4 + numero % (CAPACIDAD - 4);
    for (size_t i = 4; ok && i < n; ++i) ok = d[i] == static_cast<unsigned char>(numero + i);
    std::lock_guard<std::mutex> g(mtx);
    numeros.push_back(numero);
    intactos = intactos && ok;
  }
};

TEST(RelevoBloques, CadaBloqueUnaVezEnOrdenEIntactoYElQueJuntaNoSeAdelantaMas) {
  Vistos vistos;
  std::atomic<int> entregados{0};
  std::atomic<bool> adelantado{false};
  {
    RelevoBloques relevo(
        [&](const unsigned char* d, size_t n) {
          uint32_t numero;
          std::memcpy(&numero, d, sizeof numero);
          // The gatherer may have handed over this block and EN_ESPERA more.
          if (entregados.load() > static_cast<int>(numero + 1 + RelevoBloques::EN_ESPERA)) adelantado = true;
          if (numero % 7 == 0) std::this_thread::sleep_for(std::chrono::microseconds(300));
          vistos.anota(d, n);
          return 0;
        },
        [] { return false; }, 10);
    ASSERT_TRUE(relevo.inicia(CAPACIDAD));
    std::vector<unsigned char> bloque(CAPACIDAD);
    for (uint32_t i = 0; i < 500; ++i) {
      const size_t n = llena(bloque, i);
      ASSERT_EQ(relevo.entrega(bloque, n), 0);
      ++entregados;
      ASSERT_EQ(bloque.size(), CAPACIDAD);  // the spare buffer comes back whole
    }
    // The destructor waits for the last block.
  }
  ASSERT_EQ(vistos.numeros.size(), 500u);
  for (uint32_t i = 0; i < 500; ++i) EXPECT_EQ(vistos.numeros[i], i);
  EXPECT_TRUE(vistos.intactos);
  EXPECT_FALSE(adelantado.load());
}

TEST(RelevoBloques, UnBloqueRetenidoSeReintentaHastaSalirYSeAbandonaAlCortar) {
  std::atomic<int> intentos{0};
  std::atomic<bool> cortar{false};
  RelevoBloques relevo(
      [&](const unsigned char*, size_t) {
        // Kept twice, then sent; the next block is kept until told to end.
        const int k = ++intentos;
        return k == 3 ? 0 : 1;
      },
      [&] { return cortar.load(); }, 5);
  ASSERT_TRUE(relevo.inicia(CAPACIDAD));
  std::vector<unsigned char> bloque(CAPACIDAD);
  ASSERT_EQ(relevo.entrega(bloque, llena(bloque, 1)), 0);
  ASSERT_EQ(relevo.espera(), 0);
  EXPECT_EQ(intentos.load(), 3);

  ASSERT_EQ(relevo.entrega(bloque, llena(bloque, 2)), 0);
  while (intentos.load() < 6) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  cortar = true;
  EXPECT_EQ(relevo.espera(), 0);  // given up, not a failure
}

TEST(RelevoBloques, ElPrimerFalloQuedaYLosBloquesSiguientesNoSeTrabajan) {
  Vistos vistos;
  std::atomic<int> entregados{0};
  RelevoBloques relevo(
      [&](const unsigned char* d, size_t n) {
        vistos.anota(d, n);
        uint32_t numero;
        std::memcpy(&numero, d, sizeof numero);
        if (numero != 3) return 0;
        // Block 4 waits behind this one when it fails.
        while (entregados.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return -3;
      },
      [] { return false; }, 10);
  ASSERT_TRUE(relevo.inicia(CAPACIDAD));
  std::vector<unsigned char> bloque(CAPACIDAD);
  for (uint32_t i = 0; i <= 4; ++i) {
    ASSERT_EQ(relevo.entrega(bloque, llena(bloque, i)), 0);
    ++entregados;
  }
  EXPECT_EQ(relevo.espera(), -3);
  for (uint32_t i = 5; i < 8; ++i) EXPECT_EQ(relevo.entrega(bloque, llena(bloque, i)), -3);
  EXPECT_EQ(relevo.espera(), -3);
  EXPECT_EQ(vistos.numeros, (std::vector<uint32_t>{0, 1, 2, 3}));
}

}  // namespace
