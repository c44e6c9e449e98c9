// The agent run by systemd (Type=notify), with NOTIFY_SOCKET naming a real
// datagram socket of the test: READY=1 once running, a STATUS= line that
// follows the host link, the local client and the records relayed (hostsim
// and clientsim as the peers), STOPPING=1 on systemd's SIGTERM, and a clean
// end; the watchdog's pings from the event loop and from the wait for the
// daily window, and none without a watchdog.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <map>
#include <memory>
#include <string>

#include "comun/fixture_relay.h"
#include "comun/proceso.h"

namespace {

class SocketNotify {
 public:
  explicit SocketNotify(const std::string& ruta) : ruta_(ruta) {
    fd_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", ruta.c_str());
    if (fd_ >= 0 && ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd_);
      fd_ = -1;
    }
  }
  ~SocketNotify() {
    if (fd_ >= 0) ::close(fd_);
    ::unlink(ruta_.c_str());
  }
  // Reads messages (each kept in todos()) for at most `ms` milliseconds,
  // polling `paso_ms` at a time, until `basta` returns true for one.
  template <class F>
  void lee(int ms, int paso_ms, F basta) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < fin) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, paso_ms) <= 0) continue;
      char b[4096];
      ssize_t n = ::recv(fd_, b, sizeof b, 0);
      if (n <= 0) continue;
      std::string m(b, static_cast<size_t>(n));
      todos_ += m + "\n--\n";
      if (basta(m)) return;
    }
  }
  bool ok() const { return fd_ >= 0; }
  // Waits for a message holding `texto`; every message is kept in todos().
  std::string espera(const std::string& texto, int ms) {
    std::string hallado;
    lee(ms, 100, [&](const std::string& m) {
      if (m.find(texto) == std::string::npos) return false;
      hallado = m;
      return true;
    });
    return hallado;
  }
  // Reads for `ms` milliseconds; the messages holding `texto`.
  int cuenta(const std::string& texto, int ms) {
    int n = 0;
    lee(ms, 50, [&](const std::string& m) {
      if (m.find(texto) != std::string::npos) ++n;
      return false;
    });
    return n;
  }
  const std::string& todos() const { return todos_; }

 private:
  std::string ruta_;
  int fd_ = -1;
  std::string todos_;
};

TEST(NotifySystemd, ListoEstadoYDetencion) {
  std::unique_ptr<prueba::Proceso> host(new prueba::Proceso({HOSTSIM_BIN, "--port", "0", "--echo", "record", "-v"}));
  const std::string l = host->espera_linea("LISTENING", 5000);
  ASSERT_FALSE(l.empty()) << host->todo();
  const int puerto_host = std::atoi(l.c_str() + l.find("LISTENING") + 10);
  const int puerto_local = relay_prueba::puerto_libre();
  relay_prueba::Instancia inst({{"STARTTIME", "00:00:00"},
                                {"ENDTIME", "23:59:59"},
                                {"CONEXIONES", "1"},
                                {"PORTSOURCE_1", std::to_string(puerto_local)},
                                {"IP_ZEV_1", "127.0.0.1"},
                                {"PORTTARGET_1", std::to_string(puerto_host)},
                                {"TMAX", "100"},
                                {"DEBUG", "10"},
                                {"ROL", "MCAS"}});
  SocketNotify notify(inst.raiz() + "/notify.sock");
  ASSERT_TRUE(notify.ok());

  // Service mode (no -d), as systemd starts it.
  prueba::OpcionesHijo op;
  op.entorno = {{"NOTIFY_SOCKET", inst.raiz() + "/notify.sock"}, {"ZEVSCM_BACKEND", "systemd"}, {"ZEVSCM_DIR", ""}};
  op.error = inst.raiz() + "/stderr.txt";
  prueba::Hijo agente(inst.raiz() + "/bin/Tramex", {inst.raiz() + "/bin/Tramex", "srvcZEVKOR_07"}, op);
  ASSERT_TRUE(agente.arrancado());
  EXPECT_FALSE(notify.espera("READY=1", 15000).empty()) << notify.todos() << inst.log();
  EXPECT_FALSE(notify.espera("STATUS=Enlaces con el host: 0, clientes locales: 0, registros: 0", 5000).empty())
      << notify.todos();
  // READY=1 comes once the parameters are loaded, before the listener opens;
  // at DEBUG=10 the reactor's start is the last line before serving.
  ASSERT_TRUE(inst.espera_log("RControl::handle_events", 15000)) << inst.log();

  prueba::Proceso cliente({CLIENTSIM_BIN, "--port", std::to_string(puerto_local), "--agent", "AB12", "--count", "20",
                           "--size", "100", "--rate", "20", "--wait-ms", "8000"});
  // Its records went through; the session was seen while the client was
  // connected (the status is sampled, and the client may leave as soon as
  // its last echo is back, so the count of 20 may come with it or after it).
  EXPECT_FALSE(notify.espera("registros: 20", 20000).empty()) << notify.todos();
  EXPECT_NE(notify.todos().find("STATUS=Enlaces con el host: 1, clientes locales: 1"), std::string::npos)
      << notify.todos();
  int fin_cliente = -1;
  for (int ms = 0; ms < 30000 && (fin_cliente = cliente.espera_fin(50)) == -1; ms += 50) host->todo();
  EXPECT_EQ(fin_cliente, 0) << cliente.todo();
  if (notify.todos().find("clientes locales: 0, registros: 20") == std::string::npos) {
    EXPECT_FALSE(notify.espera("clientes locales: 0", 10000).empty()) << notify.todos();
  }

  // systemd's stop: SIGTERM.
  agente.senal(SIGTERM);
  EXPECT_FALSE(notify.espera("STOPPING=1", 10000).empty()) << notify.todos();
  ASSERT_TRUE(agente.espera(30000)) << "the agent did not end after SIGTERM";
  EXPECT_TRUE(WIFEXITED(agente.estado()) && WEXITSTATUS(agente.estado()) == 0) << agente.estado();
  EXPECT_NE(inst.log().find("Service control stop requested"), std::string::npos);
  EXPECT_TRUE(inst.informe_sanitizer().empty()) << inst.informe_sanitizer();
}

struct CasoVigilancia {
  const char* nombre;
  bool fuera_de_horario;  // the main task waits for the window
  const char* watchdog_usec;  // "" leaves WATCHDOG_USEC unset
  bool otro_pid;              // WATCHDOG_PID names another process
  bool pings;
};

class VigilanciaSystemd : public ::testing::TestWithParam<CasoVigilancia> {};

// With a watchdog of 300 ms the agent pings every 150 ms from its event loop
// (or from the wait for the window); a stopped agent stops pinging; without a
// watchdog for this process nothing is sent.
TEST_P(VigilanciaSystemd, PingsOnlyWhileTheMainTaskTurns) {
  const CasoVigilancia& c = GetParam();
  std::map<std::string, std::string> ajustes = {{"STARTTIME", "00:00:00"}, {"ENDTIME", "23:59:59"},
                                                {"CONEXIONES", "0"}, {"DEBUG", "10"}};
  char hasta[32] = {};
  if (c.fuera_de_horario) {
    // A one-minute window twelve hours away.
    const std::time_t t = std::time(nullptr);
    std::tm tm{};
    localtime_r(&t, &tm);
    const int desde = ((tm.tm_hour + 12) % 24) * 3600 + tm.tm_min / 2 * 60;
    char a[32], b[32];
    std::snprintf(a, sizeof a, "%02d:%02d:00", desde / 3600, desde % 3600 / 60);
    std::snprintf(b, sizeof b, "%02d:%02d:59", desde / 3600, desde % 3600 / 60);
    std::snprintf(hasta, sizeof hasta, "%02d:%02d", desde / 3600, desde % 3600 / 60);
    ajustes["STARTTIME"] = a;
    ajustes["ENDTIME"] = b;
  }
  relay_prueba::Instancia inst(ajustes);
  SocketNotify notify(inst.raiz() + "/notify.sock");
  ASSERT_TRUE(notify.ok());
  prueba::OpcionesHijo op;
  op.entorno = {{"NOTIFY_SOCKET", inst.raiz() + "/notify.sock"}, {"ZEVSCM_BACKEND", "systemd"}, {"ZEVSCM_DIR", ""},
                {"WATCHDOG_USEC", c.watchdog_usec}, {"WATCHDOG_PID", c.otro_pid ? "1" : ""}};
  op.error = inst.raiz() + "/stderr.txt";
  prueba::Hijo agente(inst.raiz() + "/bin/Tramex", {inst.raiz() + "/bin/Tramex", "srvcZEVKOR_07"}, op);
  ASSERT_TRUE(agente.arrancado());
  ASSERT_FALSE(notify.espera("READY=1", 15000).empty()) << notify.todos() << inst.log();
  if (c.fuera_de_horario) {
    EXPECT_FALSE(notify.espera(std::string("STATUS=Fuera del horario, esperando hasta ") + hasta, 5000).empty())
        << notify.todos();
  } else {
    ASSERT_TRUE(inst.espera_log("RControl::handle_events", 15000)) << inst.log();
  }

  const int en_1500ms = notify.cuenta("WATCHDOG=1", 1500);
  if (!c.pings) {
    EXPECT_EQ(en_1500ms, 0) << notify.todos();
  } else {
    EXPECT_GE(en_1500ms, 5) << notify.todos();
    // A frozen process sends nothing; it pings again once it goes on.
    agente.senal(SIGSTOP);
    notify.cuenta("WATCHDOG=1", 200);  // what was sent before the stop
    EXPECT_EQ(notify.cuenta("WATCHDOG=1", 1000), 0);
    agente.senal(SIGCONT);
    EXPECT_GE(notify.cuenta("WATCHDOG=1", 1000), 3) << notify.todos();
  }
  agente.senal(SIGTERM);
  ASSERT_TRUE(agente.espera(30000)) << "the agent did not end after SIGTERM";
  EXPECT_TRUE(WIFEXITED(agente.estado()) && WEXITSTATUS(agente.estado()) == 0) << agente.estado();
  EXPECT_TRUE(inst.informe_sanitizer().empty()) << inst.informe_sanitizer();
}

INSTANTIATE_TEST_SUITE_P(Casos, VigilanciaSystemd,
                         ::testing::Values(CasoVigilancia{"bucle_de_eventos", false, "300000", false, true},
                                           CasoVigilancia{"espera_del_horario", true, "300000", false, true},
                                           CasoVigilancia{"sin_watchdog", false, "", false, false},
                                           CasoVigilancia{"watchdog_de_otro_proceso", false, "300000", true, false}),
                         [](const ::testing::TestParamInfo<CasoVigilancia>& i) { return std::string(i.param.nombre); });

// Started by hand in service mode (no NOTIFY_SOCKET): the same error as a
// service program started from a console.
TEST(NotifySystemd, SinSocketNoArranca) {
  relay_prueba::Instancia inst(std::map<std::string, std::string>{{"CONEXIONES", "0"}});
  prueba::OpcionesHijo op;
  op.entorno = {{"NOTIFY_SOCKET", ""}, {"ZEVSCM_BACKEND", "systemd"}, {"ZEVSCM_DIR", ""}};
  op.error = inst.raiz() + "/stderr.txt";
  prueba::Hijo agente(inst.raiz() + "/bin/Tramex", {inst.raiz() + "/bin/Tramex", "srvcZEVKOR_07"}, op);
  ASSERT_TRUE(agente.espera(20000));
  EXPECT_EQ(WEXITSTATUS(agente.estado()), 0);
  EXPECT_NE(inst.error_estandar().find("No es posible iniciar el servicio"), std::string::npos)
      << inst.error_estandar();
}

}  // namespace
