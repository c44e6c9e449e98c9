#include "libqor/task/reserva_bloques.h"

#include <ace/Message_Queue_T.h>
#include <ace/Synch_Traits.h>
#include <ace/Condition_Thread_Mutex.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <thread>
#include <vector>

namespace {

using QOR::ReservaBloques;

TEST(ReservaBloques, PiecesOfEverySizeAreWholeAndDistinct) {
  ReservaBloques* r = ReservaBloques::instancia();
  const size_t tamanos[] = {0, 1, 24, 63, 64, 65, 1000, 4096, 65535, 65536, 65537, 300000};
  std::vector<std::pair<unsigned char*, size_t>> piezas;
  for (int vuelta = 0; vuelta < 3; ++vuelta)
    for (size_t t : tamanos) {
      auto* p = static_cast<unsigned char*>(r->malloc(t));
      ASSERT_NE(p, nullptr) << t;
      EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u) << t;
      std::memset(p, static_cast<int>(piezas.size() & 0xFF), t);
      piezas.emplace_back(p, t);
    }
  // No two pieces overlap: each still holds its own fill.
  for (size_t i = 0; i < piezas.size(); ++i)
    for (size_t k = 0; k < piezas[i].second; ++k) ASSERT_EQ(piezas[i].first[k], i & 0xFF) << i << " " << k;
  for (auto& p : piezas) r->free(p.first);
  // A released piece is handed out again to the next request of its class.
  void* a = r->malloc(100);
  r->free(a);
  EXPECT_EQ(r->malloc(120), a);
  r->free(a);
  auto* c = static_cast<char*>(r->calloc(10, 100, 'x'));
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(std::string(c, 1000), std::string(1000, 'x'));
  r->free(c);
  EXPECT_EQ(r->calloc(static_cast<size_t>(-1) / 2, size_t{4}, '\0'), nullptr);
}

TEST(ReservaBloques, KeptMemoryIsBoundedWhateverWasOnceInUse) {
  ReservaBloques* r = ReservaBloques::instancia();
  const size_t tam = 4096;
  const size_t limite = ReservaBloques::kGuardadoMax / tam;
  std::thread([&] {
    std::vector<void*> v;
    for (int i = 0; i < 3000; ++i) v.push_back(r->malloc(tam));
    for (void* p : v) r->free(p);
  }).join();
  // The thread's own cache went back to the shared list when it ended.
  EXPECT_LE(r->guardadas(tam), limite);
  EXPECT_GE(r->guardadas(tam), limite - 2 * ReservaBloques::kLote);
}

#if defined(__SANITIZE_ADDRESS__)
// Keeping released pieces must not hide a block used after its release from
// AddressSanitizer.
TEST(ReservaBloquesDeathTest, UseAfterReleaseIsStillReported) {
  EXPECT_DEATH(
      {
        ACE_Message_Block* mb = QOR::nuevo_bloque(200, ACE_Message_Block::MB_DATA);
        char* datos = mb->base();
        mb->release();
        datos[100] = 'x';
      },
      "use-after-poison");
}
#endif

// Blocks made by one thread and released by another, both ways at once, of
// every size, through ACE queues: each arrives whole and in order.
TEST(ReservaBloques, BlocksHandedBetweenThreadsArriveWholeAndInOrder) {
  using Cola = ACE_Message_Queue<ACE_MT_SYNCH>;
  constexpr int kBloques = 40000;
  auto productor = [](Cola& cola, unsigned semilla) {
    for (int i = 0; i < kBloques; ++i) {
      semilla = semilla * 1103515245u + 12345u;
      const size_t largo = sizeof(int) + (i % 97 == 0 ? 70000 : (semilla >> 8) % 3000);
      ACE_Message_Block* mb = QOR::nuevo_bloque(largo, ACE_Message_Block::MB_DATA);
      ASSERT_NE(mb, nullptr);
      std::memcpy(mb->wr_ptr(), &i, sizeof i);
      std::memset(mb->wr_ptr() + sizeof i, i & 0xFF, largo - sizeof i);
      mb->wr_ptr(largo);
      ASSERT_NE(cola.enqueue_tail(mb), -1);
    }
  };
  int malos[2] = {0, 0};
  auto consumidor = [&malos](Cola& cola, int lado) {
    for (int i = 0; i < kBloques; ++i) {
      ACE_Message_Block* mb = nullptr;
      if (cola.dequeue_head(mb) == -1) {
        ++malos[lado];
        return;
      }
      int n = -1;
      std::memcpy(&n, mb->rd_ptr(), sizeof n);
      bool bien = n == i;
      for (size_t k = sizeof n; bien && k < mb->length(); ++k)
        bien = static_cast<unsigned char>(mb->rd_ptr()[k]) == (i & 0xFF);
      if (!bien) ++malos[lado];
      mb->release();
    }
  };
  Cola ida(1 << 20, 1 << 20), vuelta(1 << 20, 1 << 20);
  std::thread p1(productor, std::ref(ida), 1u), c1(consumidor, std::ref(ida), 0);
  std::thread p2(productor, std::ref(vuelta), 7u), c2(consumidor, std::ref(vuelta), 1);
  p1.join();
  p2.join();
  c1.join();
  c2.join();
  EXPECT_EQ(malos[0], 0);
  EXPECT_EQ(malos[1], 0);
}

}  // namespace
