// The block relay: blocks are sent in the order handed over, each once, with
// the output encoded from the bytes handed over, however their encodings on
// two threads overlap; the gatherer never runs more than ranuras() blocks
// ahead; a kept block is tried again and later blocks wait behind it; the
// first failure sticks and later blocks are dropped; the end waits for the
// blocks handed over.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

#include "agent/hilos/relevo_bloques.h"

namespace {

using Reloj = std::chrono::steady_clock;
constexpr size_t CAPACIDAD = 64;
constexpr size_t HILOS = 2;

// A block whose first four bytes carry its number and whose length says it too.
size_t llena(std::vector<unsigned char>& b, uint32_t numero) {
  std::memcpy(b.data(), &numero, sizeof numero);
  const size_t n = 4 + numero % (CAPACIDAD - 4);
  for (size_t i = 4; i < n; ++i) b[i] = static_cast<unsigned char>(numero + i);
  return n;
}

// The number a block carries, or -1 when its bytes are not the ones llena wrote.
int64_t numero_de(const unsigned char* d, size_t n) {
  uint32_t numero;
  std::memcpy(&numero, d, sizeof numero);
  bool ok = n == 4 + numero % (CAPACIDAD - 4);
  for (size_t i = 4; ok && i < n; ++i) ok = d[i] == static_cast<unsigned char>(numero + i);
  return ok ? numero : -1;
}

// What the caller's side of the relay saw: the "encoding" of a block is its
// number, left in the block's output slot; sending takes it from there.
struct Lado {
  std::mutex mtx;
  std::vector<int64_t> salidas = std::vector<int64_t>(RelevoBloques::ranuras(HILOS), -2);
  std::vector<int64_t> enviados;
  std::atomic<int> en_uso[HILOS] = {};  // encoders busy: never two at once on one
  std::atomic<bool> encoder_compartido{false};

  void codificado(size_t ranura, int64_t numero) {
    std::lock_guard<std::mutex> g(mtx);
    salidas[ranura] = numero;
  }
  int64_t salida(size_t ranura) {
    std::lock_guard<std::mutex> g(mtx);
    return salidas[ranura];
  }
  void entra(size_t hilo) {
    if (en_uso[hilo].fetch_add(1) != 0) encoder_compartido = true;
  }
  void sale(size_t hilo) { en_uso[hilo].fetch_sub(1); }
  int envia(size_t ranura) {
    std::lock_guard<std::mutex> g(mtx);
    enviados.push_back(salidas[ranura]);
    salidas[ranura] = -2;  // a slot is sent once
    return 0;
  }
};

TEST(RelevoBloques, CadaBloqueSaleUnaVezEnOrdenAunqueSuCodificacionTermineAntes) {
  Lado lado;
  std::atomic<int> entregados{0};
  std::atomic<bool> adelantado{false};
  std::atomic<bool> cuatro_listo{false};
  bool tres_espero_a_cuatro = false;
  {
    RelevoBloques relevo(
        [&](size_t hilo, size_t ranura, const unsigned char* d, size_t n) {
          lado.entra(hilo);
          const int64_t numero = numero_de(d, n);
          // No more than ranuras() blocks are in the relay at once.
          if (entregados.load() > numero + static_cast<int64_t>(RelevoBloques::ranuras(HILOS))) adelantado = true;
          if (numero == 3) {
            // Block 4, on the other thread, is encoded first and must wait.
            const auto hasta = Reloj::now() + std::chrono::seconds(10);
            while (!cuatro_listo.load() && Reloj::now() < hasta) std::this_thread::sleep_for(std::chrono::microseconds(100));
            tres_espero_a_cuatro = cuatro_listo.load();
          } else if (numero % 7 == 0) {
            std::this_thread::sleep_for(std::chrono::microseconds(300));
          }
          lado.codificado(ranura, numero);
          if (numero == 4) cuatro_listo = true;
          lado.sale(hilo);
          return 0;
        },
        [&](size_t ranura, size_t) { return lado.envia(ranura); }, [] { return false; }, 10);
    ASSERT_TRUE(relevo.inicia(CAPACIDAD, HILOS));
    std::vector<unsigned char> bloque(CAPACIDAD);
    for (uint32_t i = 0; i < 500; ++i) {
      const size_t n = llena(bloque, i);
      ASSERT_EQ(relevo.entrega(bloque, n), 0);
      ++entregados;
      ASSERT_EQ(bloque.size(), CAPACIDAD);  // the spare buffer comes back whole
    }
    EXPECT_EQ(relevo.espera(), 0);
  }
  EXPECT_TRUE(tres_espero_a_cuatro);
  ASSERT_EQ(lado.enviados.size(), 500u);
  for (uint32_t i = 0; i < 500; ++i) ASSERT_EQ(lado.enviados[i], i) << "position " << i;
  EXPECT_FALSE(adelantado.load());
  EXPECT_FALSE(lado.encoder_compartido.load());
}

TEST(RelevoBloques, UnBloqueRetenidoSeReintentaLosSiguientesEsperanYSeAbandonaAlCortar) {
  for (size_t hilos : {size_t{1}, HILOS}) {
    SCOPED_TRACE(hilos);
    Lado lado;
    std::atomic<int> intentos_uno{0};
    std::atomic<int> intentos_tres{0};
    std::atomic<bool> cortar{false};
    RelevoBloques relevo(
        [&](size_t, size_t ranura, const unsigned char* d, size_t n) {
          const int64_t numero = numero_de(d, n);
          // Block 1 is kept twice, then goes; block 3 is kept until the end.
          if (numero == 1 && ++intentos_uno < 3) return 1;
          if (numero == 3) {
            ++intentos_tres;
            return 1;
          }
          lado.codificado(ranura, numero);
          return 0;
        },
        [&](size_t ranura, size_t) { return lado.envia(ranura); }, [&] { return cortar.load(); }, 5);
    ASSERT_TRUE(relevo.inicia(CAPACIDAD, hilos));
    std::vector<unsigned char> bloque(CAPACIDAD);
    for (uint32_t i = 0; i <= 2; ++i) ASSERT_EQ(relevo.entrega(bloque, llena(bloque, i)), 0);
    ASSERT_EQ(relevo.espera(), 0);
    EXPECT_EQ(intentos_uno.load(), 3);

    for (uint32_t i = 3; i <= 4; ++i) ASSERT_EQ(relevo.entrega(bloque, llena(bloque, i)), 0);
    while (intentos_tres.load() < 3) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    {
      std::lock_guard<std::mutex> g(lado.mtx);
      EXPECT_EQ(lado.enviados, (std::vector<int64_t>{0, 1, 2}));  // block 4 waits behind 3
    }
    cortar = true;
    EXPECT_EQ(relevo.espera(), 0);  // given up, not a failure
    EXPECT_EQ(lado.enviados, (std::vector<int64_t>{0, 1, 2, 4}));
  }
}

TEST(RelevoBloques, ElPrimerFalloQuedaYLosBloquesSiguientesNoSalen) {
  struct Caso {
    const char* nombre;
    bool falla_al_enviar;
  };
  for (const Caso& caso : {Caso{"al codificar", false}, Caso{"al enviar", true}}) {
    SCOPED_TRACE(caso.nombre);
    Lado lado;
    std::atomic<int> entregados{0};
    RelevoBloques relevo(
        [&](size_t, size_t ranura, const unsigned char* d, size_t n) {
          const int64_t numero = numero_de(d, n);
          if (numero == 3) {
            // Block 4 is handed over before this one fails.
            while (entregados.load() < 5) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            if (!caso.falla_al_enviar) return -3;
          }
          lado.codificado(ranura, numero);
          return 0;
        },
        [&](size_t ranura, size_t) {
          if (caso.falla_al_enviar && lado.salida(ranura) == 3) return -3;
          return lado.envia(ranura);
        },
        [] { return false; }, 10);
    ASSERT_TRUE(relevo.inicia(CAPACIDAD, HILOS));
    std::vector<unsigned char> bloque(CAPACIDAD);
    for (uint32_t i = 0; i <= 4; ++i) {
      ASSERT_EQ(relevo.entrega(bloque, llena(bloque, i)), 0);
      ++entregados;
    }
    EXPECT_EQ(relevo.espera(), -3);
    for (uint32_t i = 5; i < 8; ++i) EXPECT_EQ(relevo.entrega(bloque, llena(bloque, i)), -3);
    EXPECT_EQ(relevo.espera(), -3);
    EXPECT_EQ(lado.enviados, (std::vector<int64_t>{0, 1, 2}));
  }
}

}  // namespace
