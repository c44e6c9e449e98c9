// The fixed-record listener watcher over real time: a listener without
// clients is closed after 60 seconds and reopened after a new connectivity
// check; at the end of the daily window the writer sleeps (the listener
// stays closed, the process stays) and a stop ends it at once. Both agents
// run side by side, so the test waits about 65 seconds in all.
#include <chrono>
#include <thread>

#include "fix/base_fix.h"

namespace fix_prueba {
namespace {

using Reloj = std::chrono::steady_clock;

long segundos_desde(Reloj::time_point t) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::seconds>(Reloj::now() - t).count());
}

TEST(EscuchaFix, SinClientesSeCierraALos60sYSeReabreYFueraDeHorarioDuerme) {
  const int ahora = segundos_del_dia();
  if (ahora < 120 || ahora > 86400 - 240) GTEST_SKIP() << "too close to midnight for a daily window";

  Montaje todo_el_dia, hasta_pronto;
  ASSERT_TRUE(todo_el_dia.arranca({{"DEBUG", "300"}}));
  const Reloj::time_point abierta = Reloj::now();
  // This window ends 20 seconds from now: the writer notices it when its
  // first 60-second watch ends.
  ASSERT_TRUE(hasta_pronto.arranca({{"DEBUG", "300"}, {"ENDTIME", hora_dentro_de(20)}}));
  const int checks_antes = todo_el_dia.conexiones_host();

  // 1. Closed after 60 seconds without clients, then a new connectivity
  //    check and the listener open again.
  ASSERT_TRUE(todo_el_dia.agente->espera_log("se ejecuto acceptor_1.close 2", 80000)) << todo_el_dia.agente->log();
  EXPECT_GE(segundos_desde(abierta), 55);
  ASSERT_TRUE(todo_el_dia.agente->espera_log("::open H=", 15000, 2));
  EXPECT_GT(todo_el_dia.conexiones_host(), checks_antes);
  ClienteLocal c;
  ASSERT_TRUE(c.conecta(todo_el_dia.puerto_local, 10000));
  const Bytes msg = mensaje_de("REABIERTA", 120);
  c.envia(msg);
  ASSERT_TRUE(c.espera_bytes(msg.size(), 15000));
  EXPECT_EQ(c.recibido(), msg);

  // 2. Out of the window: the listener is closed and the writer sleeps until
  //    the window opens; the process stays.
  ASSERT_TRUE(hasta_pronto.agente->espera_log("::svc()=>se duerme", 20000)) << hasta_pronto.agente->log();
  EXPECT_GE(hasta_pronto.agente->cuenta_log("::svc()=>fuera del horario"), 1);
  EXPECT_TRUE(hasta_pronto.agente->vivo());
  ClienteLocal rechazado;
  EXPECT_FALSE(rechazado.conecta(hasta_pronto.puerto_local, 1000));
  // A stop ends the sleep and the process at once.
  const Reloj::time_point parada = Reloj::now();
  const int estado = hasta_pronto.agente->detiene(10000);
  EXPECT_NE(estado, -999);
  EXPECT_LE(segundos_desde(parada), 3);
  EXPECT_GE(hasta_pronto.agente->cuenta_log("salir del writerhost0"), 1);

  todo_el_dia.imprime_log_si_fallo();
}

}  // namespace
}  // namespace fix_prueba
