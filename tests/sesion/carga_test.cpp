// Sessions of record connections under sustained load in this process: a
// peer that stops reading for a while fills the session's queue, which
// slows the other side down through TCP instead of ending the session;
// receivers that pause again and again. The queues' marks and the socket
// buffers are small so that a burst fills them at once.
#include <chrono>
#include <thread>

#include "sesion/sesion_registro.h"

namespace sesion_prueba {
namespace {

constexpr size_t RAFAGA = 30000;  // 3 MB: about two hundred times the water mark
constexpr int PAUSA_MS = 500;  // shorter than TIME_QUEUE (5 s)

class CargaTest : public SesionRegistro, public ::testing::WithParamInterface<const char*> {};

// The host sends a burst while the client does not read for half a second,
// then the client reads on: every record arrives once and in order, nothing
// ends the session, and the session still carries data both ways.
TEST_P(CargaTest, ClienteQuePausaFrenaAlHost) {
  ClienteLocal c;
  ASSERT_NO_FATAL_FAILURE(sesion_de_carga(c, GetParam()));

  Bytes flujo;
  const std::vector<Bytes> rs = rafaga(RAFAGA, &flujo, 7);
  c.pausa_lectura(true);
  EnvioEnHilo envio([&] { host->envia(0, flujo); }, [&] { host->cierra(0); });
  std::this_thread::sleep_for(std::chrono::milliseconds(PAUSA_MS));
  c.pausa_lectura(false);
  envio.termina();

  bool ok = false;
  std::vector<Bytes> vistos;
  espera(
      [&] {
        vistos.clear();
        for (const auto& u : c.unidades()) {
          if (tipo_bloque(u) == 0) {
            vistos.push_back(u);
            continue;
          }
          bool b = false;
          for (auto& r : abre_bloque(u, Bytes(), &b)) vistos.push_back(r);
        }
        ok = vistos.size() >= rs.size();
        return ok;
      },
      60000);
  EXPECT_EQ(diferencia(rs, vistos), "");
  EXPECT_EQ(cuenta_log("ERROR ENCOLANDO"), 0);
  EXPECT_FALSE(c.cerrada());
  EXPECT_FALSE(host->cerrada(0));

  // Still in session both ways.
  const Bytes otro = registro("AB12", "DESPUES", 60);
  c.envia(otro);
  ASSERT_TRUE(espera([&] { return host->registros(0).size() >= 1 && host->registros(0).back() == otro; }, 10000));
  const size_t antes = c.recibido().size();
  host->envia(0, otro);
  ASSERT_TRUE(c.espera_bytes(antes + otro.size(), 10000));
}

// The converse: the host does not read for half a second while the client
// sends a burst; the client is slowed down and every record reaches the host
// once and in order (as records, or inside blocks in the aggregating role).
TEST_P(CargaTest, HostQuePausaFrenaAlCliente) {
  ClienteLocal c;
  ASSERT_NO_FATAL_FAILURE(sesion_de_carga(c, GetParam()));

  Bytes flujo;
  const std::vector<Bytes> rs = rafaga(RAFAGA, &flujo, 11);
  host->pausa_lectura(0, true);
  EnvioEnHilo envio([&] { c.envia(flujo); }, [&] { c.corta(); });
  std::this_thread::sleep_for(std::chrono::milliseconds(PAUSA_MS));
  host->pausa_lectura(0, false);
  envio.termina();

  std::vector<Bytes> vistos;
  bool abiertos = true;
  espera(
      [&] {
        vistos = host->registros(0, &abiertos);
        return vistos.size() >= rs.size() + 1;
      },
      60000);
  ASSERT_TRUE(abiertos);
  ASSERT_FALSE(vistos.empty());
  EXPECT_EQ(vistos.front(), primer);
  vistos.erase(vistos.begin());
  EXPECT_EQ(diferencia(rs, vistos), "");
  EXPECT_EQ(cuenta_log("ERROR ENCOLANDO"), 0);
  EXPECT_FALSE(host->cerrada(0));
  EXPECT_FALSE(c.cerrada());
}

INSTANTIATE_TEST_SUITE_P(Roles, CargaTest, ::testing::Values("NGMC", "MCAS"));

// A role and the direction of a stream whose receiver pauses again and again.
struct CasoPausas {
  const char* rol;
  bool hacia_cliente;  // host -> client (else client -> host)
};

class PausasTest : public SesionRegistro, public ::testing::WithParamInterface<CasoPausas> {};

// A stream in paced chunks while its receiver stops reading for a moment
// several times: the agent keeps switching between writing at once (an idle
// link) and queueing (full socket buffers, cut units), and every record still
// arrives once and in order, with the session up both ways.
TEST_P(PausasTest, CadaRegistroUnaVezYEnOrden) {
  const CasoPausas caso = GetParam();
  ClienteLocal c;
  c.buffer_chico();
  ASSERT_NO_FATAL_FAILURE(sesion_de_carga(c, caso.rol));

  constexpr size_t TROZOS = 100;
  constexpr size_t POR_TROZO = 300;  // 30 KB, about half a socket buffer
  // After the numbering the records carry bytes 0x02: the rest of a record
  // cut by a partial send then looks like a block of type 2 where it starts,
  // and must still reach the peer as plain bytes.
  std::vector<Bytes> rs = rafaga(TROZOS * POR_TROZO, nullptr, 17);
  Bytes flujo;
  for (Bytes& r : rs) {
    std::fill(r.begin() + 16, r.end(), '\x02');
    flujo += r;
  }
  auto pausa = [&](bool p) {
    if (caso.hacia_cliente)
      c.pausa_lectura(p);
    else
      host->pausa_lectura(0, p);
  };
  {
    EnvioEnHilo envio(
        [&] {
          const size_t largo = POR_TROZO * 100;
          for (size_t t = 0; t < TROZOS; ++t) {
            const Bytes trozo = flujo.substr(t * largo, largo);
            if (caso.hacia_cliente)
              host->envia(0, trozo);
            else
              c.envia(trozo);
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
          }
        },
        [&] {
          host->cierra(0);
          c.corta();
        });
    for (int i = 0; i < 6; ++i) {
      pausa(true);
      std::this_thread::sleep_for(std::chrono::milliseconds(250));
      pausa(false);
      std::this_thread::sleep_for(std::chrono::milliseconds(150));
    }
    envio.termina();
  }

  bool ok = false;
  std::vector<Bytes> vistos;
  espera(
      [&] {
        if (caso.hacia_cliente) {
          vistos = registros_de(c.recibido(), Bytes(), &ok);
        } else {
          vistos = host->registros(0, &ok);
          if (!vistos.empty() && vistos.front() == primer) vistos.erase(vistos.begin());
        }
        return vistos.size() >= rs.size();
      },
      60000);
  EXPECT_TRUE(ok) << "a unit arrived cut or a block did not open";
  EXPECT_EQ(diferencia(rs, vistos), "");
  for (const char* linea : {"ERROR ENCOLANDO", "ERROR ENVIANDO", "ERROR enviando", "DESCONECTANDO"})
    EXPECT_EQ(cuenta_log(linea), 0) << linea;
  EXPECT_FALSE(c.cerrada());
  EXPECT_FALSE(host->cerrada(0));
  ASSERT_NO_FATAL_FAILURE(ida_y_vuelta(c));
}

INSTANTIATE_TEST_SUITE_P(Sentidos, PausasTest,
                         ::testing::Values(CasoPausas{"NGMC", true}, CasoPausas{"NGMC", false},
                                           CasoPausas{"MCAS", false}),
                         [](const ::testing::TestParamInfo<CasoPausas>& i) {
                           return std::string(i.param.rol) + (i.param.hacia_cliente ? "_hacia_cliente" : "_hacia_host");
                         });

}  // namespace
}  // namespace sesion_prueba
