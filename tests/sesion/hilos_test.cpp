// Every ended session gives back all of its threads: after some hundreds of
// sessions of each kind the process maps no more thread stacks than before
// them. A thread that ended but was never joined keeps its stack (8 MiB of
// address space, two mappings) for the life of the process.
#include <ostream>
#include <string>

#include "sesion/sesion_registro.h"

namespace sesion_prueba {
namespace {

// Sessions of each kind: a leak of one thread in every few sessions shows as
// tens of stacks.
constexpr int SESIONES = 200;

enum class Fin { CLIENTE, HOST, PARADA };

struct CasoHilos {
  const char* rol;
  Fin fin;
};

std::ostream& operator<<(std::ostream& o, const CasoHilos& c) {
  static const char* const fines[] = {"cliente", "host", "parada"};
  return o << c.rol << "/" << fines[static_cast<int>(c.fin)];
}

class PilasDeHilosTest : public SesionRegistro, public ::testing::WithParamInterface<CasoHilos> {
 protected:
  // One session: the client's first record and the host's reply, a record
  // each way, then its end as the case says. Each session has a host of its
  // own on the same port, so the host's threads are gone with it.
  void una_sesion(const AjustesConexion& a) {
    const CasoHilos caso = GetParam();
    host.reset();
    host.reset(new HostFalso("127.0.0.1", puerto_host_));
    host->set_respuesta('N', "0000000055", FECHA);
    olvida_respuestas();
    if (caso.fin == Fin::PARADA) {
      ASSERT_NO_FATAL_FAILURE(arranca(a, 1));
    } else {
      ASSERT_NO_FATAL_FAILURE(reabre());
    }
    ClienteLocal c;
    ASSERT_NO_FATAL_FAILURE(abre_sesion(c));
    ASSERT_TRUE(espera_respuesta());
    ASSERT_NO_FATAL_FAILURE(ida_y_vuelta(c));
    switch (caso.fin) {
      case Fin::CLIENTE:
        c.cierra();
        ASSERT_TRUE(host->espera_cierre(0, 5000));
        break;
      case Fin::HOST:
        host->cierra(0);
        ASSERT_TRUE(c.espera_cierre(5000));
        break;
      case Fin::PARADA:
        // Records still flowing towards the host when the acceptor goes.
        for (int i = 0; i < 50; ++i) c.envia(registro("CD34", "CARGA" + std::to_string(i), 200));
        termina();
        ASSERT_TRUE(c.espera_cierre(5000));
        return;
    }
    ASSERT_TRUE(sesion_liberada());
  }

  int puerto_host_ = 0;
};

TEST_P(PilasDeHilosTest, CadaSesionDevuelveSusHilos) {
  const CasoHilos caso = GetParam();
  puerto_host_ = host->puerto();
  const AjustesConexion a = ajustes(caso.rol);
  if (caso.fin != Fin::PARADA) {
    ASSERT_NO_FATAL_FAILURE(arranca(a, 1));
  }
  // The first session brings up what lives on (the framework's and the
  // log's threads); the count starts after it.
  ASSERT_NO_FATAL_FAILURE(una_sesion(a));
  host.reset();
  const int inicio = pilas_estables();
  for (int i = 0; i < SESIONES; ++i) ASSERT_NO_FATAL_FAILURE(una_sesion(a)) << "session " << i;
  host.reset();
  int ahora = 0;
  EXPECT_TRUE(pilas_vuelven_a(inicio, 5000, &ahora)) << "stacks before: " << inicio << ", after " << SESIONES
                                                     << " sessions: " << ahora;
  host.reset(new HostFalso());  // TearDown's
}

INSTANTIATE_TEST_SUITE_P(Sesiones, PilasDeHilosTest,
                         ::testing::Values(CasoHilos{"MCAS", Fin::CLIENTE}, CasoHilos{"NGMC", Fin::CLIENTE},
                                           CasoHilos{"MCAS", Fin::HOST}, CasoHilos{"NGMC", Fin::HOST},
                                           CasoHilos{"MCAS", Fin::PARADA}));

}  // namespace
}  // namespace sesion_prueba
