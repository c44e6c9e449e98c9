// The host and client simulators talking to each other through a plain TCP
// relay (socat), and the host simulator's behaviour on its own.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <thread>

#include "comun/proceso.h"

using prueba::campo;
using prueba::Proceso;

namespace {

// A free loopback port (bound and released; the relay takes it right after).
int puerto_libre() {
  // Port 0, left by the zeroed address, makes the kernel choose a free port on bind, and
  // getsockname is the only way to learn which one. Nothing holds the port once the socket is
  // closed, so another process may take it before the caller does.
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  socklen_t l = sizeof a;
  getsockname(s, reinterpret_cast<sockaddr*>(&a), &l);
  close(s);
  return ntohs(a.sin_port);
}

// Returns a connected loopback socket that the caller must close, or -1 with nothing left open.
int conecta(int puerto) {
  int s = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(puerto));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(s);
    return -1;
  }
  return s;
}

// A host simulator started with `args`; its first listening port.
struct Host {
  std::unique_ptr<Proceso> p;
  std::vector<int> puertos;
  explicit Host(std::vector<std::string> args, int cuantos_puertos = 1) {
    // The program path goes in front because the list is the whole command line of the child
    // process.
    args.insert(args.begin(), HOSTSIM_BIN);
    p = std::make_unique<Proceso>(args);
    // One LISTENING line is awaited per expected port, so cuantos_puertos has to match the number
    // of --port options. The port number starts at offset 10, after the nine letters and a
    // separator: "LISTENING 40123" gives 40123. An empty line adds no entry, which leaves puertos
    // short.
    for (int i = 0; i < cuantos_puertos; ++i) {
      std::string l = p->espera_linea("LISTENING");
      if (!l.empty()) puertos.push_back(std::atoi(l.c_str() + 10));
    }
  }
  // 0 stands for a host that announced no port; tests check for it before they connect.
  int puerto() const { return puertos.empty() ? 0 : puertos[0]; }
  // Stops it and returns its summary line.
  std::string resumen() {
    p->senal(SIGTERM);
    std::string l = p->espera_linea("RESUMEN");
    p->espera_fin();
    return l;
  }
};

// socat as a plain relay from a new port to `destino`.
struct Relevo {
  std::unique_ptr<Proceso> p;
  int puerto = 0;
  explicit Relevo(int destino) {
    // Up to five ports are tried, as another process may grab the chosen one before socat binds
    // it. Each try polls about a second (100 waits of 10 ms); if all of them fail, puerto stays 0.
    for (int intento = 0; intento < 5 && !puerto; ++intento) {
      int q = puerto_libre();
      // The fork option keeps socat listening after a connection. Without it, the probe below
      // would use up the only connection the relay accepts.
      p = std::make_unique<Proceso>(std::vector<std::string>{
          "/usr/bin/socat", "TCP-LISTEN:" + std::to_string(q) + ",bind=127.0.0.1,reuseaddr,fork",
          "TCP:127.0.0.1:" + std::to_string(destino)});
      for (int i = 0; i < 100; ++i) {
        // This probe also passes through to the host, which sees one more connection than the
        // test's client makes. The relayed tests therefore check presentations and records, not
        // the host's connection count.
        int s = conecta(q);
        if (s >= 0) {
          close(s);
          puerto = q;
          break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
};

struct Cliente {
  int estado = -1;
  std::string salida;
  std::string resumen;
};

// Runs the client simulator to its end, waiting up to ms milliseconds, and keeps its exit status
// and whole output.
Cliente corre_cliente(std::vector<std::string> args, int ms = 20000) {
  args.insert(args.begin(), CLIENTSIM_BIN);
  Proceso c(args);
  Cliente r;
  r.estado = c.espera_fin(ms);
  r.salida = c.todo();
  size_t p = r.salida.find("RESUMEN");
  // Cuts from RESUMEN to the end of that line. If no newline follows, the length becomes huge and
  // substr stops at the end of the text. With no RESUMEN at all, resumen stays empty.
  if (p != std::string::npos) r.resumen = r.salida.substr(p, r.salida.find('\n', p) - p);
  return r;
}

// ------------------------------------------------- both simulators, relayed

struct CasoRelevo {
  // Becomes the suffix of the test's name, so it must be unique in the list and made of letters
  // and digits only, as GoogleTest requires.
  const char* nombre;
  std::vector<std::string> host;     // extra hostsim options
  std::vector<std::string> cliente;  // extra clientsim options
  const char* respuesta;             // text the client's reply line must hold
  long bloques_cliente_min;          // blocks the client must have expanded
  long bloques_host;                 // blocks the host must have decoded (-1: any)
};

class AmbosSimuladores : public ::testing::TestWithParam<CasoRelevo> {};

// Each case sends 300 records through the relay and has the host echo them. The client's summary
// proves the return trip, and the host's summary, read after the client has ended, proves the
// outward one.
TEST_P(AmbosSimuladores, PresentacionYEcoCompletoEnOrden) {
  const CasoRelevo& c = GetParam();
  // The session number comes back padded to ten digits: 4711 is expected as sesion=0000004711 in
  // the first case.
  std::vector<std::string> h = {"--port", "0", "--date", "251215", "--session", "4711"};
  h.insert(h.end(), c.host.begin(), c.host.end());
  Host host(h);
  ASSERT_GT(host.puerto(), 0);
  Relevo relevo(host.puerto());
  ASSERT_GT(relevo.puerto, 0) << "socat did not start";

  std::vector<std::string> a = {"--port", std::to_string(relevo.puerto), "--present", "--count", "300",
                                "--size", "120", "--wait-ms", "5000"};
  a.insert(a.end(), c.cliente.begin(), c.cliente.end());
  Cliente r = corre_cliente(a);
  EXPECT_EQ(r.estado, 0) << r.salida;
  EXPECT_NE(r.salida.find(c.respuesta), std::string::npos) << r.salida;
  EXPECT_EQ(campo(r.resumen, "unicos"), 300) << r.resumen;
  EXPECT_EQ(campo(r.resumen, "faltantes"), 0);
  EXPECT_EQ(campo(r.resumen, "duplicados"), 0);
  EXPECT_EQ(campo(r.resumen, "desordenados"), 0);
  EXPECT_EQ(campo(r.resumen, "corruptos"), 0);
  EXPECT_GE(campo(r.resumen, "bloques"), c.bloques_cliente_min);

  std::string hr = host.resumen();
  // Still 1 despite the relay's probe, which connects and closes without sending a presentation.
  EXPECT_EQ(campo(hr, "presentaciones"), 1) << hr;
  EXPECT_EQ(campo(hr, "registros"), 300) << hr;
  EXPECT_EQ(campo(hr, "errores"), 0) << hr;
  if (c.bloques_host >= 0) {
    EXPECT_EQ(campo(hr, "bloques"), c.bloques_host) << hr;
  }
  EXPECT_NE(host.p->todo().find(" mercado=AB12 "), std::string::npos) << host.p->todo();
}

// The host's block count follows from the 300 records and the number per block: --blocks 10 gives
// 30 blocks and --blocks 25 gives 12. Cases where the client sends plain records expect 0.
// Changing --count in the test body means changing these figures too.
INSTANTIATE_TEST_SUITE_P(
    Modos, AmbosSimuladores,
    ::testing::Values(
        CasoRelevo{"EcoRegistros", {"--echo", "record"}, {}, "sesion=0000004711 fecha=251215 cifrado=N", 0, 0},
        CasoRelevo{"EcoBloqueTipo1", {"--echo", "block1"}, {}, "cifrado=N", 1, 0},
        CasoRelevo{"EcoBloqueTipo3Cifrado", {"--echo", "block3", "--cipher", "S"}, {}, "cifrado=S", 1, 0},
        CasoRelevo{"EcoBloqueTipo3SinCifrar", {"--echo", "block3"}, {}, "cifrado=N", 1, 0},
        // The client sends blocks: type 2 (enciphered) after an "S" reply.
        CasoRelevo{"ClienteBloquesTipo2", {"--echo", "record", "--cipher", "S"}, {"--blocks", "10"}, "cifrado=S", 0, 30},
        CasoRelevo{"ClienteBloquesTipo1EcoBloques", {"--echo", "block1"}, {"--blocks", "25", "--random"}, "cifrado=N",
                   1, 12},
        CasoRelevo{"TextoDeClaveConfigurado", {"--echo", "block3", "--cipher", "S", "--key-text", "OTRACLAVE"},
                   {"--key-text", "OTRACLAVE", "--blocks", "7"}, "cifrado=S", 1, -1}),
    [](const ::testing::TestParamInfo<CasoRelevo>& i) { return std::string(i.param.nombre); });

// Each side gets a different key text, so the enciphered echo cannot be opened: the client must
// report errors and exit with 1 instead of passing the records as good.
TEST(AmbosSimuladores, ClavesDistintasNoSeDescifran) {
  Host host({"--port", "0", "--echo", "block3", "--cipher", "S", "--key-text", "UNACLAVE"});
  Cliente r = corre_cliente({"--port", std::to_string(host.puerto()), "--present", "--count", "20", "--key-text",
                             "OTRACLAVE", "--wait-ms", "500"});
  EXPECT_EQ(r.estado, 1);
  EXPECT_GT(campo(r.resumen, "errores"), 0) << r.salida;
}

TEST(AmbosSimuladores, LatidosEnviadosYReconocidosEnAmbosSentidos) {
  Host host({"--port", "0", "--heartbeat-ms", "100"});
  Relevo relevo(host.puerto());
  ASSERT_GT(relevo.puerto, 0);
  Cliente r = corre_cliente({"--port", std::to_string(relevo.puerto), "--present", "--count", "120", "--rate", "200",
                             "--heartbeat-every", "10", "--wait-ms", "1000"});
  EXPECT_EQ(r.estado, 0) << r.salida;
  EXPECT_EQ(campo(r.resumen, "unicos"), 120);
  // About six heartbeats fit in that time; asking for three leaves room for a slow machine.
  EXPECT_GE(campo(r.resumen, "latidos"), 3) << r.resumen;  // ~0.6 s of sending, one every 100 ms
  std::string hr = host.resumen();
  // Not 12: no heartbeat follows record 120, the last one. The record count below stays at 120, so
  // heartbeats are not counted as records.
  EXPECT_EQ(campo(hr, "latidos"), 11) << hr;  // records 10, 20, ..., 110
  EXPECT_EQ(campo(hr, "registros"), 120) << hr;
}

TEST(AmbosSimuladores, ModoFix) {
  Host host({"--port", "0", "--fix"});
  Relevo relevo(host.puerto());
  ASSERT_GT(relevo.puerto, 0);
  Cliente r = corre_cliente({"--port", std::to_string(relevo.puerto), "--fix", "--count", "200", "--size", "300"});
  EXPECT_EQ(r.estado, 0) << r.salida;
  EXPECT_EQ(campo(r.resumen, "unicos"), 200);
  EXPECT_EQ(campo(r.resumen, "corruptos"), 0);
  EXPECT_EQ(campo(host.resumen(), "registros"), 200);
}

// ------------------------------------------------------- the host on its own

TEST(HostSim, VariosPuertosYComprobacionDeConexion) {
  Host host({"--port", "0", "--port", "0", "--port", "0"}, 3);
  ASSERT_EQ(host.puertos.size(), 3u);
  // A connectivity check: connect and close at once.
  int s = conecta(host.puertos[0]);
  ASSERT_GE(s, 0);
  close(s);
  for (int p : host.puertos) {
    Cliente r = corre_cliente({"--port", std::to_string(p), "--present", "--count", "10"});
    EXPECT_EQ(r.estado, 0) << r.salida;
  }
  std::string hr = host.resumen();
  // The clients connect directly here, with no relay probe, so the count is exact: one bare check
  // plus three clients. Only those three present themselves.
  EXPECT_EQ(campo(hr, "conexiones"), 4) << hr;
  EXPECT_EQ(campo(hr, "presentaciones"), 3) << hr;
}

TEST(HostSim, FlujoInvalidoSeRechazaYSigueAtendiendo) {
  Host host({"--port", "0"});
  // The fixed seed makes the garbage the same on every run.
  std::mt19937 rng(11);
  for (int i = 0; i < 5; ++i) {
    int s = conecta(host.puerto());
    ASSERT_GE(s, 0);
    std::string basura(3000, '\0');
    for (auto& ch : basura) ch = static_cast<char>(rng());
    basura[0] = basura[1] = basura[2] = basura[3] = '\x00';  // length 0: never a unit
    (void)!write(s, basura.data(), basura.size());
    // Blocks until the host closes its side, so each bad stream has been dealt with before the
    // next connection starts.
    char b[64];
    (void)!read(s, b, sizeof b);  // the host closes the session
    close(s);
  }
  EXPECT_FALSE(host.p->espera_linea("ERROR 5 flujo invalido").empty()) << host.p->todo();
  Cliente r = corre_cliente({"--port", std::to_string(host.puerto()), "--present", "--count", "20"});
  EXPECT_EQ(r.estado, 0) << r.salida;
  // Still 5 after the good client, whose session must add no error.
  EXPECT_EQ(campo(host.resumen(), "errores"), 5);
}

TEST(HostSim, GuionLatidoConDatosBloquesYCierre) {
  char ruta[] = "/tmp/hostsim-guion-XXXXXX";
  int fd = mkstemp(ruta);
  ASSERT_GE(fd, 0);
  // Only the unique name is needed from mkstemp. The temporary ofstream below writes the file and
  // closes it at the end of its statement, so the script is complete before the host starts.
  close(fd);
  std::ofstream(ruta) << "# one write with a heartbeat and a record\n"
                         "latido + registro 30 HOLA\n"
                         "@50 bloque1 3 40\n"
                         "bloque3 2 25\n"
                         "hex F0F0F0F109\n"
                         "@50 cerrar\n";
  Host host({"--port", "0", "--script", ruta});
  // The client sends and expects no records of its own, so everything counted below comes from the
  // script.
  Cliente r = corre_cliente({"--port", std::to_string(host.puerto()), "--present", "--count", "0", "--expect", "0",
                             "--wait-ms", "2000", "-v"});
  unlink(ruta);
  EXPECT_NE(r.salida.find("RX OTRO 30 HOLA"), std::string::npos) << r.salida;
  EXPECT_EQ(campo(r.resumen, "latidos"), 2) << r.salida;
  EXPECT_EQ(campo(r.resumen, "bloques"), 2);
  // The first number of a block step is its record count: "bloque1 3 40" adds 3 and "bloque3 2 25"
  // adds 2, besides the single HOLA record.
  EXPECT_EQ(campo(r.resumen, "otros"), 6);  // 1 + 3 + 2 records
  EXPECT_EQ(campo(r.resumen, "cerrado_por_peer"), 1);
  EXPECT_NE(host.p->todo().find("CERRANDO 1 por guion"), std::string::npos);
}

TEST(HostSim, GuionMalFormadoSeRechazaConMensaje) {
  char ruta[] = "/tmp/hostsim-guion-XXXXXX";
  int fd = mkstemp(ruta);
  ASSERT_GE(fd, 0);
  close(fd);
  std::ofstream(ruta) << "latido\nregistro 3\n";
  Proceso p({HOSTSIM_BIN, "--port", "0", "--script", ruta});
  // A bad script ends the simulator with 1, while a bad option gives 2 (see
  // OpcionIncorrectaDaUso). The wait also has to come before unlink, so that the file is there to
  // be read.
  EXPECT_EQ(p.espera_fin(), 1);
  unlink(ruta);
  EXPECT_NE(p.todo().find("line 2: registro needs a size"), std::string::npos) << p.todo();
}

TEST(HostSim, CierraTrasNUnidadesYPorComando) {
  Host host({"--port", "0", "--close-after", "50"});
  Cliente r = corre_cliente({"--port", std::to_string(host.puerto()), "--present", "--count", "100", "--rate", "2000",
                             "--wait-ms", "1000"});
  // The host closes halfway: 50 of the 100 records come back, and the client's status 1 reports
  // the shortfall.
  EXPECT_EQ(r.estado, 1);
  EXPECT_EQ(campo(r.resumen, "cerrado_por_peer"), 1) << r.salida;
  EXPECT_EQ(campo(r.resumen, "unicos"), 50) << r.salida;

  // Control input: a step sent to the open session, then "close".
  std::vector<std::string> args = {CLIENTSIM_BIN, "--port", std::to_string(host.puerto()), "--present",
                                   "--count", "0", "--expect", "0", "--wait-ms", "10000", "-v"};
  // Started as a Proceso because corre_cliente would block until the client ended, and the
  // commands below need it connected.
  Proceso cliente(args);
  // Session 2 is this client, the first having been closed above. Waiting for its reply ensures
  // that "send all" finds an open session.
  ASSERT_FALSE(host.p->espera_linea("RESPUESTA 2").empty());
  host.p->escribe("send all latido + registro 12 XY\n");
  EXPECT_FALSE(cliente.espera_linea("RX OTRO 12 XY").empty()) << cliente.todo();
  host.p->escribe("close all\n");
  EXPECT_FALSE(cliente.espera_linea("DESCONEXION").empty());
  // Being closed by the host is no failure in itself: with --expect 0 nothing is lacking, so the
  // status is 0.
  EXPECT_EQ(cliente.espera_fin(), 0);
}

TEST(HostSim, OpcionIncorrectaDaUso) {
  Proceso p({HOSTSIM_BIN, "--echo", "mirror"});
  EXPECT_EQ(p.espera_fin(), 2);
  EXPECT_NE(p.todo().find("uso: hostsim"), std::string::npos);
}

TEST(ClientSim, SinServidorDaEstadoDos) {
  // The port was just released and nobody listens on it, so the connection is refused.
  Cliente r = corre_cliente({"--port", std::to_string(puerto_libre()), "--count", "1"});
  EXPECT_EQ(r.estado, 2);
  EXPECT_NE(r.salida.find("ERROR no se puede conectar"), std::string::npos);
}

}  // namespace
