// Enqueue rules, water marks, ordering and the start barrier.
#include <gtest/gtest.h>

#include <ace/Task.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "agent/hilos/cola.h"
#include "entorno_prueba.h"
#include "libqor/task/wait_for_thread_activated.h"

namespace {

using Reloj = std::chrono::steady_clock;

// A queue already at its high water mark (10 bytes held, mark 10).
struct ColaLlena {
  ColaMensajes cola;
  ColaLlena() {
    // The queue counts as full once the bytes it holds reach the high mark, not when the next
    // block would pass it. At 0 bytes the 10-byte block is let in, and from then on 10 >= 10
    // refuses or holds back everything, even a block with no payload.
    cola.high_water_mark(10);
    // ACE wakes waiting senders only when the bytes held drop to the low mark or below; taking the
    // one block out leaves 0, which does.
    cola.low_water_mark(10);
    Bloque b = crea_bloque_datos("0123456789", 10);
    EXPECT_EQ(encola_o_espera(&cola, b), 0);
  }
  ~ColaLlena() { cola.flush(); }
};

enum class Regla { con_plazo_1s, inmediato, hasta_pasado };

struct CasoRechazo {
  const char* nombre;
  Regla regla;
  int ms_min;  // the refusal comes no earlier than this
};

class Rechazo : public ::testing::TestWithParam<CasoRechazo> {};

TEST_P(Rechazo, BloqueDeDatosRechazadoSigueSiendoDelEmisor) {
  const CasoRechazo& c = GetParam();
  ColaLlena q;
  Bloque b = crea_bloque_datos("abc", 3);
  ASSERT_TRUE(b);
  auto t0 = Reloj::now();
  // Neither outcome of the calls, so a rule the switch does not handle fails the check for -1.
  int rc = -2;
  switch (c.regla) {
    case Regla::con_plazo_1s: rc = encola_con_plazo(&q.cola, b, 1); break;
    case Regla::inmediato: rc = encola_o_rechaza(&q.cola, b); break;
    // An absolute deadline one second in the past, so there is no time left to wait.
    case Regla::hasta_pasado: rc = encola_hasta(&q.cola, b, ACE_OS::gettimeofday() - ACE_Time_Value(1)); break;
  }
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now() - t0).count();
  EXPECT_EQ(rc, -1);
  EXPECT_EQ(errno, EWOULDBLOCK);
  EXPECT_TRUE(b) << "a refused block stays with its sender, who releases it";
  EXPECT_GE(ms, c.ms_min);
  EXPECT_EQ(q.cola.message_count(), 1u);
}

// The one-second rule is checked from 900 ms, which leaves 100 ms of slack for the clocks; a
// minimum of 0 is met by any elapsed time.
INSTANTIATE_TEST_SUITE_P(Reglas, Rechazo,
                         ::testing::Values(CasoRechazo{"ConPlazo", Regla::con_plazo_1s, 900},
                                           CasoRechazo{"Inmediato", Regla::inmediato, 0},
                                           CasoRechazo{"PlazoYaPasado", Regla::hasta_pasado, 0}),
                         [](const ::testing::TestParamInfo<CasoRechazo>& i) { return std::string(i.param.nombre); });

TEST(Colas, ColgarSinPlazoEsperaHastaQueHayaLugar) {
  ColaLlena q;
  std::atomic<bool> encolado{false};
  std::thread emisor([&] {
    Bloque h = crea_bloque_vacio(MB_COLGAR);
    EXPECT_EQ(encola_o_espera(&q.cola, h), 0);
    // Success empties the sender's handle: the block now belongs to the queue.
    EXPECT_FALSE(h);
    encolado = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(150));
  EXPECT_FALSE(encolado.load()) << "the hang-up must wait while the queue is full";
  ACE_Message_Block* mb = nullptr;
  ASSERT_GE(q.cola.dequeue_head(mb), 0);
  Bloque primero(mb);
  // The join has to follow the dequeue: until that block leaves, the sender is still waiting for
  // room and the join would never return.
  emisor.join();
  EXPECT_TRUE(encolado.load());
  // dequeue_head returns how many messages remain, so 0 means the hang-up was the last one.
  ASSERT_EQ(q.cola.dequeue_head(mb), 0);
  Bloque colgar(mb);
  EXPECT_EQ(colgar->msg_type(), MB_COLGAR);
  EXPECT_EQ(colgar->length(), 0u);
}

TEST(Colas, ColaDesactivadaRechaza) {
  ColaMensajes cola;
  cola.deactivate();
  Bloque b = crea_bloque_vacio(MB_ERROR_LECTOR);
  EXPECT_EQ(encola_o_espera(&cola, b), -1);
  EXPECT_EQ(errno, ESHUTDOWN);
  EXPECT_TRUE(b);
  Bloque nada;
  EXPECT_EQ(encola_o_espera(nullptr, nada), -1);
  EXPECT_EQ(errno, EINVAL);
}

TEST(Colas, OrdenSeConservaEntreReglasYTipos) {
  ColaMensajes cola;
  // One thread both fills and drains the queue, so a wait for room would never end. The 60 blocks
  // carry only 102 bytes of payload, far below this mark.
  cola.high_water_mark(1 << 20);
  for (int i = 0; i < 60; ++i) {
    char d[8];
    int n = snprintf(d, sizeof d, "%d", i);
    // Blocks 14 and 44 are reader errors, 29 and 59 hang-ups. All four have i % 3 == 2, so they go
    // in through encola_o_rechaza.
    Bloque b = (i % 15 == 14) ? crea_bloque_vacio(i % 2 ? MB_COLGAR : MB_ERROR_LECTOR)
                              : crea_bloque_datos(d, static_cast<size_t>(n));
    int rc = i % 3 == 0 ? encola_o_espera(&cola, b) : i % 3 == 1 ? encola_con_plazo(&cola, b, 1) : encola_o_rechaza(&cola, b);
    ASSERT_EQ(rc, 0);
  }
  for (int i = 0; i < 60; ++i) {
    ACE_Message_Block* mb = nullptr;
    ASSERT_GE(cola.dequeue_head(mb), 0);
    Bloque b(mb);
    if (i % 15 == 14) {
      EXPECT_EQ(b->msg_type(), i % 2 ? MB_COLGAR : MB_ERROR_LECTOR);
      EXPECT_EQ(b->length(), 0u);
    } else {
      EXPECT_EQ(b->msg_type(), MB_DATOS);
      EXPECT_EQ(std::string(b->rd_ptr(), b->length()), std::to_string(i));
    }
  }
}

TEST(Colas, TiposYNombres) {
  EXPECT_EQ(MB_DATOS, 1);
  EXPECT_EQ(MB_COLGAR, 0x89);
  EXPECT_EQ(MB_ERROR_LECTOR, 0x201);
  EXPECT_STREQ(nombre_tipo_bloque(MB_ERROR_LECTOR), "STATUS READERERROR");
  Bloque b = crea_bloque_datos("12345", 5);
  EXPECT_EQ(b->length(), 5u);
  // ACE adds up block sizes, not lengths, against the water marks, so spare room in a block would
  // fill the queue early.
  EXPECT_EQ(b->size(), 5u) << "allocated with exactly the payload size";
}

struct CasoMarcas {
  const char* nombre;
  const char* alta;
  const char* baja;
  size_t esperada_alta;
  size_t esperada_baja;
};

class Marcas : public ::testing::TestWithParam<CasoMarcas> {};

TEST_P(Marcas, DesdeLaConfiguracion) {
  const CasoMarcas& c = GetParam();
  prueba::Ajuste a("HOST_QUEUE_BUFFER_HIGH", c.alta);
  prueba::Ajuste b("HOST_QUEUE_BUFFER_LOW", c.baja);
  // Must come before the marks are set, so that nuevo() returns just the lines this case logs.
  prueba::Registro::instancia().marca();
  ColaMensajes cola;
  MarcasCola m = ajusta_marcas_cola(cola, prueba::ajustes(), "LocalWriter77");
  EXPECT_EQ(m.alta, c.esperada_alta);
  EXPECT_EQ(m.baja, c.esperada_baja);
  EXPECT_EQ(cola.high_water_mark(), c.esperada_alta);
  EXPECT_EQ(cola.low_water_mark(), c.esperada_baja);
  std::string log = prueba::Registro::instancia().nuevo();
  EXPECT_NE(log.find("LocalWriter77::svc()=>iniciando con High " + std::to_string(c.esperada_alta) + " Bytes"),
            std::string::npos);
  EXPECT_NE(log.find("LocalWriter77::svc()=>iniciando con Low " + std::to_string(c.esperada_baja) + " Bytes"),
            std::string::npos);
}

// A high setting of 0 or less leaves both marks at ACE's default of 16384: the low setting of 5 is
// ignored too, although it is positive.
INSTANTIATE_TEST_SUITE_P(Casos, Marcas,
                         ::testing::Values(CasoMarcas{"Configuradas", "200000", "100000", 200000, 100000},
                                           CasoMarcas{"AltaCeroDejaDefecto", "0", "5", 16384, 16384},
                                           CasoMarcas{"AltaNegativaDejaDefecto", "-3", "5", 16384, 16384}),
                         [](const ::testing::TestParamInfo<CasoMarcas>& i) { return std::string(i.param.nombre); });

TEST(Colas, MarcaAltaLimitaLosBytesEnCola) {
  prueba::Ajuste a("HOST_QUEUE_BUFFER_HIGH", "100");
  prueba::Ajuste b("HOST_QUEUE_BUFFER_LOW", "50");
  ColaMensajes cola;
  ajusta_marcas_cola(cola, prueba::ajustes(), "X");
  int aceptados = 0;
  for (int i = 0; i < 20; ++i) {
    Bloque blk = crea_bloque_datos("0123456789", 10);
    if (encola_o_rechaza(&cola, blk) == 0) ++aceptados;
  }
  // The tenth block is offered at 90 bytes held and gets in; from the eleventh on, 100 >= 100
  // refuses.
  EXPECT_EQ(aceptados, 10);
  EXPECT_EQ(cola.message_bytes(), 100u);
  cola.flush();
}

// The starter goes on only once the task's thread runs.
class Tarea : public ACE_Task<ACE_MT_SYNCH>, public QOR::Wait_For_Thread_Activated {
 public:
  std::atomic<bool> corriendo{false};
  int svc() override {
    // Set before the barrier: the starter reads it as soon as it is released, and in the other
    // order could still see false.
    corriendo = true;
    esperar_activacion();
    return 0;
  }
};

TEST(Barrera, ElQueArrancaContinuaConElHiloCorriendo) {
  for (int i = 0; i < 20; ++i) {
    Tarea t;
    ASSERT_EQ(t.activate(), 0);
    EXPECT_EQ(t.esperar_activacion(), 0);
    EXPECT_TRUE(t.corriendo.load());
    // Joins the thread before t goes out of scope, since svc() uses its members.
    t.wait();
  }
}

}  // namespace
