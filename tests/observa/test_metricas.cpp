// METRICAS, the counters under concurrent relaying threads, and the
// endpoint that shows them.
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "agent/config/contadores.h"
#include "agent/observa/metricas.h"
#include "comun/fixture_relay.h"

namespace {

// Covers the path of a metric from its setting to the scraped text. The table checks how the
// METRICAS value becomes a listening address or is refused. The other two tests bump counters in
// the process-wide Contadores instance and read them back, one through Metricas::texto while
// threads are writing, the other over HTTP from a live endpoint. As those counters are shared by
// the whole process, each test keeps to its own connection number, 41 or 42, and can expect exact
// totals.
struct CasoDestino {
  const char* nombre;
  const char* valor;
  bool valido;
  bool activo;
  const char* escucha;  // para_escucha() when active
};

class DestinoMetricas : public ::testing::TestWithParam<CasoDestino> {};

TEST_P(DestinoMetricas, ReadsTheKeyOrRefusesIt) {
  const CasoDestino& c = GetParam();
  Metricas::Destino d;
  // Starting active makes the rows that expect false meaningful: lee_destino has to clear the
  // flag, also when it refuses the value.
  d.activo = true;  // whatever was there before is replaced
  std::string error;
  EXPECT_EQ(Metricas::lee_destino(c.valor, d, error), c.valido) << error;
  EXPECT_EQ(d.activo, c.activo);
  if (c.activo) {
    EXPECT_EQ(d.para_escucha(), c.escucha);
  }
  if (!c.valido) {
    EXPECT_FALSE(error.empty());
  }
}

// A bare port listens on loopback only; other addresses must be written out. 65535 and 65536 sit
// on either side of the port limit. Zero alone switches the endpoint off, yet zero after an
// address is an error. An IPv6 address needs its brackets, since its own colons would otherwise
// blur where the port begins.
INSTANTIATE_TEST_SUITE_P(
    Casos, DestinoMetricas,
    ::testing::Values(CasoDestino{"ausente", "", true, false, ""}, CasoDestino{"cero", "0", true, false, ""},
                      CasoDestino{"puerto_solo_es_loopback", "9100", true, true, "127.0.0.1:9100"},
                      CasoDestino{"direccion_y_puerto", "0.0.0.0:9464", true, true, "0.0.0.0:9464"},
                      CasoDestino{"ipv6", "[::1]:9100", true, true, "[::1]:9100"},
                      CasoDestino{"puerto_maximo", "65535", true, true, "127.0.0.1:65535"},
                      CasoDestino{"puerto_fuera_de_rango", "65536", false, false, ""},
                      CasoDestino{"puerto_negativo", "-1", false, false, ""},
                      CasoDestino{"letras", "abc", false, false, ""},
                      CasoDestino{"cola_de_letras", "9100x", false, false, ""},
                      CasoDestino{"nombre_de_host", "localhost:9100", false, false, ""},
                      CasoDestino{"sin_puerto", "127.0.0.1:", false, false, ""},
                      CasoDestino{"sin_direccion", ":9100", false, false, ""},
                      CasoDestino{"ipv6_sin_corchetes", "::1:9100", false, false, ""},
                      CasoDestino{"ipv6_sin_cierre", "[::1:9100", false, false, ""},
                      CasoDestino{"puerto_cero_con_direccion", "127.0.0.1:0", false, false, ""}),
    [](const ::testing::TestParamInfo<CasoDestino>& i) { return std::string(i.param.nombre); });

using relay_prueba::muestra_prometheus;

// Relaying threads bump one connection while scrapes read it: every count
// arrives, nothing is torn (the tsan build checks the reads).
TEST(ContadoresConexion, ConcurrentIncrementsAreAllCountedAndReadWhileTheyHappen) {
  const int conexion = 41;  // a slot no other test uses
  constexpr int kHilos = 4;
  constexpr int kVeces = 20000;
  std::atomic<bool> fin{false};
  // Filled in before the reader starts and not changed afterwards, so the threads can share it
  // without a lock.
  std::vector<Metricas::Conexion> vistas(1);
  vistas[0].numero = conexion;
  vistas[0].host[0] = "127.0.0.1";
  vistas[0].puerto = "5000";
  std::thread lector([&] {
    while (!fin.load()) {
      const std::string t = Metricas::texto(vistas);
      // A failed ASSERT inside the lambda returns from the lambda only: the reader ends and the
      // rest of the test goes on.
      ASSERT_NE(t.find("tramex_registros_total{conexion=\"41\",sentido=\"al_host\"}"), std::string::npos);
    }
  });
  std::vector<std::thread> hilos;
  for (int h = 0; h < kHilos; ++h)
    hilos.emplace_back([&] {
      // Each pass adds one record in each direction and one block of 100 plain and 40 compressed
      // bytes. With 4 threads of 20000 passes that makes 80000 records each way, 80000 blocks,
      // 8000000 plain bytes and 3200000 compressed ones.
      for (int i = 0; i < kVeces; ++i) {
        Contadores::instancia().registros_reenviados(conexion, 1);
        ContadoresConexion& c = Contadores::instancia().conexion(conexion);
        suma(c.registros_del_host);
        c.bloque_al_host(100, 40);
      }
    });
  // Only the writers are joined here; the reader keeps scraping, so the link changes and the error
  // text below are also written while being read.
  for (auto& t : hilos) t.join();
  ContadoresConexion& c = Contadores::instancia().conexion(conexion);
  // Two links established and one lost leave 2 connections counted, 1 link up and 1 change of
  // address, from index 1 to index 2.
  c.enlace_establecido(1);
  c.enlace_perdido();
  c.enlace_establecido(2);  // another address than the link before: a change over
  c.anota_error("host remoto no responde 127.0.0.1:5000: \"Connection refused\"");
  // Must come before the join, as the reader loops until it sees the flag.
  fin = true;
  lector.join();

  // Taken once all the threads have ended, so the totals can be compared exactly.
  const std::string t = Metricas::texto(vistas);
  const double total = kHilos * kVeces;
  EXPECT_EQ(muestra_prometheus(t, "tramex_registros_total{conexion=\"41\",sentido=\"al_host\"}"), total) << t;
  EXPECT_EQ(muestra_prometheus(t, "tramex_registros_total{conexion=\"41\",sentido=\"del_host\"}"), total) << t;
  EXPECT_EQ(muestra_prometheus(t, "tramex_bloques_total{conexion=\"41\",sentido=\"al_host\"}"), total) << t;
  EXPECT_EQ(muestra_prometheus(t, "tramex_bytes_bloques_total{conexion=\"41\",forma=\"plano\",sentido=\"al_host\"}"), total * 100);
  EXPECT_EQ(muestra_prometheus(t, "tramex_bytes_bloques_total{conexion=\"41\",forma=\"comprimido\",sentido=\"al_host\"}"), total * 40);
  EXPECT_EQ(muestra_prometheus(t, "tramex_host_conexiones_total{conexion=\"41\"}"), 2) << t;
  EXPECT_EQ(muestra_prometheus(t, "tramex_host_cambios_direccion_total{conexion=\"41\"}"), 1) << t;
  EXPECT_EQ(muestra_prometheus(t, "tramex_host_enlaces{conexion=\"41\"}"), 1) << t;
  // The address in use is IP_ZEV_2, not configured here: its label is empty.
  EXPECT_EQ(muestra_prometheus(t, "tramex_host_direccion_en_uso{conexion=\"41\",direccion=\"\",indice=\"2\",puerto=\"5000\"}"), 1)
      << t;
  // The error's text is a label, its quotes escaped.
  EXPECT_NE(t.find("tramex_ultimo_error_segundos{conexion=\"41\",texto=\"host remoto no responde 127.0.0.1:5000: "
                   "\\\"Connection refused\\\"\"}"),
            std::string::npos)
      << t;
}

TEST(ExposicionMetricas, ServesTheCountersOverHttpAndRefusesABusyPort) {
  const int puerto = relay_prueba::puerto_libre();
  Metricas::Destino d;
  std::string error;
  ASSERT_TRUE(Metricas::lee_destino(std::to_string(puerto), d, error));
  std::vector<Metricas::Conexion> vistas(1);
  vistas[0].numero = 42;
  // Created before the counter is bumped, so the 3 expected below proves that values are read at
  // each request and not copied at construction.
  Metricas::Exposicion e(d, vistas);
  suma(Contadores::instancia().conexion(42).latidos_del_host, 3);
  const std::string r = relay_prueba::http_get(puerto, "/metrics");
  EXPECT_NE(r.find("200 OK"), std::string::npos) << r;
  EXPECT_NE(r.find("# TYPE tramex_latidos_total counter"), std::string::npos) << r;
  // The newlines at both ends make this match a whole line, so a value such as 30 would not pass
  // for 3.
  EXPECT_NE(r.find("\ntramex_latidos_total{conexion=\"42\",sentido=\"del_host\"} 3\n"), std::string::npos) << r;
  // The endpoint knows nothing else.
  EXPECT_NE(relay_prueba::http_get(puerto, "/").find("404"), std::string::npos);
  // The first endpoint is still in scope and holds the port, so the second has to fail in its
  // constructor.
  EXPECT_THROW(Metricas::Exposicion(d, vistas), std::exception);
}

}  // namespace
