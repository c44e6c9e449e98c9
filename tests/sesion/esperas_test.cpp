// The waits of a record session end when what they wait for happens (the
// handler's id, the host's reply to the presentation, the local reader's
// last blocks sent, the session writer's end, the listener's last client
// gone), and each still ends at its bound when that never comes; a client
// that comes while another is served waits instead of being refused. The bounds
// are set to several seconds here, so a wait that runs to its bound shows
// against them; these are behaviour checks, not timings.
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "sesion/sesion_registro.h"

namespace sesion_prueba {
namespace {

using Reloj = std::chrono::steady_clock;

long ms_desde(Reloj::time_point t) {
  return static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(Reloj::now() - t).count());
}

// Every bound of the session's waits, in milliseconds.
constexpr int COTA_MS = 5000;

AjustesConexion con_cotas(AjustesConexion a, int cota_ms) {
  a.esperas.cierre_handler_ms = cota_ms;
  a.esperas.paso_id_ms = cota_ms / 10;  // the id is waited for in ten steps
  a.esperas.host_caido_ms = cota_ms;
  a.esperas.tras_presentacion_ms = cota_ms;
  a.esperas.cierre_lector_ms = cota_ms;
  return a;
}

// The host connection that received `r` as a record (-1: none yet).
int conexion_con(const HostFalso& host, const Bytes& r) {
  for (int i = 0; i < host.conexiones(); ++i)
    for (const Bytes& visto : host.registros(i))
      if (visto == r) return i;
  return -1;
}

class PrimerRegistroTest : public SesionRegistro, public ::testing::WithParamInterface<const char*> {};

// A new client's first record reaches the host and its echo comes back well
// within the bounds of the waits on its way (the handler's id, the host's
// reply to the presentation): each ended when its event came.
TEST_P(PrimerRegistroTest, VaYVuelveSinAgotarLasCotas) {
  host->set_respuesta('N', "0000000055", FECHA);
  arranca(con_cotas(ajustes(GetParam()), COTA_MS));
  ClienteLocal c;
  const Reloj::time_point inicio = Reloj::now();
  ASSERT_TRUE(c.conecta(puerto_local, 5000));
  const Bytes r = registro("AB12", "PRIMERO", 60);
  c.envia(r);
  ASSERT_TRUE(espera([&] { return host->registros(0) == std::vector<Bytes>{r}; }, 3 * COTA_MS));
  host->envia(0, r);
  ASSERT_TRUE(espera([&] { return registros_de(c.recibido()) == std::vector<Bytes>{r}; }, 3 * COTA_MS));
  EXPECT_LT(ms_desde(inicio), COTA_MS) << "the first record waited out a bound";
  EXPECT_TRUE(espera_respuesta());
}

INSTANTIATE_TEST_SUITE_P(Rol, PrimerRegistroTest, ::testing::Values("NGMC", "MCAS"));

class EsperasTest : public SesionRegistro {};

// A client that connects while another is served is not refused: it waits
// until that one has left and the listener watcher, woken as the last client
// went, has reached the host again (a connection of its own). It is then
// served well within the bounds of what lies between (the local reader's end
// report, the handler's close pause, the watcher's step), in a session of its
// own; and a client that connects the moment the previous one has left is
// taken at its first attempt too.
TEST_F(EsperasTest, ElSiguienteClienteEsperaSinRechazoYEsAtendidoSinAgotarLasCotas) {
  host->set_respuesta('N', "0000000055", FECHA);
  arranca_con_vigia(con_cotas(ajustes("NGMC"), COTA_MS));
  ASSERT_TRUE(host->espera_conexiones(1, 5000)) << "no connectivity check";
  auto a = std::make_unique<ClienteLocal>();
  ASSERT_TRUE(a->conecta(puerto_local, 5000));
  const Bytes ra = registro("AB12", "CLIENTE-A", 50);
  a->envia(ra);
  ASSERT_TRUE(espera([&] { return conexion_con(*host, ra) == 1; }, 3 * COTA_MS));

  ClienteLocal b;
  ASSERT_TRUE(b.conecta(puerto_local, 0)) << "refused while another client is served";
  const Bytes rb = registro("CD34", "CLIENTE-B", 50);
  b.envia(rb);
  const Bytes ra2 = registro("AB12", "CLIENTE-A-2", 50);
  a->envia(ra2);
  ASSERT_TRUE(espera([&] { return host->registros(1).size() == 2; }, 3 * COTA_MS));
  EXPECT_EQ(conexion_con(*host, rb), -1) << "served beside the first client";

  a.reset();
  const Reloj::time_point fin_a = Reloj::now();
  ASSERT_TRUE(espera([&] { return conexion_con(*host, rb) >= 0; }, 3 * COTA_MS));
  EXPECT_LT(ms_desde(fin_a), COTA_MS) << "the waiting client waited out a bound";
  EXPECT_TRUE(host->cerrada(1)) << "the first session's host link is still open";
  // Check, session, check, session: the host was reached again first.
  EXPECT_EQ(conexion_con(*host, rb), 3);

  b.cierra();
  const Reloj::time_point fin_b = Reloj::now();
  ClienteLocal c;
  ASSERT_TRUE(c.conecta(puerto_local, 0)) << "refused right after a session ended";
  const Bytes rc = registro("EF56", "CLIENTE-C", 50);
  c.envia(rc);
  ASSERT_TRUE(espera([&] { return conexion_con(*host, rc) >= 0; }, 3 * COTA_MS));
  EXPECT_LT(ms_desde(fin_b), COTA_MS) << "the next client waited out a bound";
  EXPECT_EQ(conexion_con(*host, rc), 5);
  EXPECT_EQ(cuenta_log("incrementa CA 1"), 3);
}

// The host never answers the presentation: the first record still goes, once
// the bound of that wait has passed and not before; the session then
// carries records both ways.
TEST_F(EsperasTest, SinRespuestaElPrimerRegistroEsperaLaCota) {
  constexpr int COTA_RESPUESTA_MS = 600;
  host->set_respuesta(0);
  AjustesConexion a = ajustes("NGMC");
  a.esperas.tras_presentacion_ms = COTA_RESPUESTA_MS;
  arranca(a);
  ClienteLocal c;
  ASSERT_TRUE(c.conecta(puerto_local, 5000));
  const Bytes r = registro("AB12", "SIN-RESPUESTA", 60);
  c.envia(r);
  ASSERT_TRUE(host->espera_unidades(0, 1, 5000));
  const int64_t presentacion = host->ultimo_ms(0);
  ASSERT_TRUE(host->espera_unidades(0, 2, 10000)) << "the first record never went";
  EXPECT_EQ(host->unidades(0)[1], r);
  EXPECT_GE(host->ultimo_ms(0) - presentacion, COTA_RESPUESTA_MS - 50) << "the record did not wait for the reply";
  ida_y_vuelta(c);
}

// The host leaves after the presentation without answering it: the wait for
// the reply ends with the host reader, and the session is released well
// within that wait's bound.
TEST_F(EsperasTest, HostQueSeVaSinResponderLiberaLaSesionSinAgotarLaCota) {
  host->set_respuesta(0);
  arranca(con_cotas(ajustes("NGMC"), COTA_MS));
  ClienteLocal c;
  ASSERT_TRUE(c.conecta(puerto_local, 5000));
  c.envia(registro("AB12", "PRIMERO", 60));
  ASSERT_TRUE(host->espera_unidades(0, 1, 5000));
  const Reloj::time_point cierre = Reloj::now();
  host->cierra(0);
  EXPECT_TRUE(c.espera_cierre(3 * COTA_MS));
  ASSERT_TRUE(sesion_liberada(3 * COTA_MS));
  EXPECT_LT(ms_desde(cierre), COTA_MS) << "the session writer waited out the bound of the reply";
}

}  // namespace
}  // namespace sesion_prueba
