// The common test base: one agent instance, one host and one client per
// test, with the ports wired into the instance's settings.
#pragma once

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <cstdlib>
#include <map>
#include <utility>
#include <memory>
#include <string>

#include "comun/fixture_relay.h"
#include "comun/loopback.h"

namespace relay_prueba {

class RelayTest : public ::testing::Test {
 protected:
  // Starts a host on `ip_host`, then the agent with `ajustes`; waits until
  // the agent listens for local clients (its connectivity check is host
  // connection 0).
  void arranca(std::map<std::string, std::string> ajustes, const std::string& ip_host = "127.0.0.1",
               bool espera_escucha = true) {
    if (!host) host.reset(new HostFalso(ip_host));
    puerto_local = puerto_libre();
    if (!ajustes.count("PORTTARGET_1")) ajustes["PORTTARGET_1"] = std::to_string(host->puerto());
    if (!ajustes.count("PORTSOURCE_1")) ajustes["PORTSOURCE_1"] = std::to_string(puerto_local);
    agente.reset(new Instancia(ajustes));
    preparar_instancia();
    ASSERT_TRUE(agente->arranca());
    // The listener's line is a level-15 trace; quieter logs rely on the
    // client's connect retries instead.
    if (espera_escucha && (!ajustes.count("DEBUG") || std::atoi(ajustes["DEBUG"].c_str()) >= 15)) {
      ASSERT_TRUE(agente->espera_log("::open H=", 15000)) << agente->log();
    }
  }
  virtual void preparar_instancia() {}

  // A new host that answers the presentation with the block flag `respuesta`,
  // then arranca().
  void arranca_con_respuesta(std::map<std::string, std::string> ajustes, char respuesta = 'N') {
    host.reset(new HostFalso());
    host->set_respuesta(respuesta);
    arranca(std::move(ajustes));
  }

  // Fills the host's (tiny) accept backlog while it does not accept: a
  // further connect to it then hangs until it accepts again.
  void llena_backlog_host() {
    host->deja_de_aceptar();
    for (int i = 0; i < 3; ++i) {
      int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      conecta_loopback(fd, host->puerto());  // non-blocking: left in progress
      relleno.push_back(fd);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  void libera_backlog_host() {
    host->acepta_de_nuevo();
    for (int fd : relleno) ::close(fd);
    relleno.clear();
  }

  // Connects a client and sends its first record; waits for the session's
  // host connection (index `conexion`) and the presentation on it.
  void abre_sesion(ClienteLocal& c, int conexion = 1, const std::string& agente_id = "AB12") {
    ASSERT_TRUE(c.conecta(puerto_local, 10000));
    primer = registro(agente_id, "PRIMER-REGISTRO", 40);
    c.envia(primer);
    ASSERT_TRUE(host->espera_conexiones(conexion + 1, 10000));
    ASSERT_TRUE(host->espera_unidades(conexion, 1, 10000)) << agente->log();
  }

  // After a session ended the listener watcher proves the host reachable
  // again (host connection `conexion` - 1); the next client's session is
  // host connection `conexion`.
  void segunda_sesion(ClienteLocal& c, int conexion = 3) {
    ASSERT_TRUE(espera([&] { return host->conexiones() >= conexion; }, 15000)) << "no new connectivity check";
    abre_sesion(c, conexion, "CD34");
  }

  // The session of `c` on host connection `conexion` carries a record each
  // way, whole and once.
  void ida_y_vuelta(ClienteLocal& c, int conexion) {
    const Bytes ida = registro("CD34", "IDA", 50);
    c.envia(ida);
    ASSERT_TRUE(espera(
        [&] {
          const std::vector<Bytes> rs = host->registros(conexion);
          return !rs.empty() && rs.back() == ida;
        },
        10000))
        << agente->log();
    const Bytes vuelta = registro("CD34", "VUELTA", 50);
    const size_t antes = c.recibido().size();
    host->envia(conexion, vuelta);
    // As it is, or inside a block in the aggregating role.
    ASSERT_TRUE(espera([&] { return registros_de(c.recibido().substr(antes)) == std::vector<Bytes>{vuelta}; }, 10000))
        << agente->log();
  }

  void TearDown() override {
    if (agente) {
      if (::testing::Test::HasFailure()) {
        std::string l = agente->log();
        if (l.size() > 20000) l = l.substr(l.size() - 20000);
        std::fprintf(stderr, "---- tail of the agent's log\n%s\n", l.c_str());
      }
      agente->detiene();
      // A sanitizer build of the agent reports on its standard error.
      const std::string informe = agente->informe_sanitizer();
      EXPECT_TRUE(informe.empty()) << informe;
    }
  }

  std::vector<int> relleno;
  std::unique_ptr<HostFalso> host;
  std::unique_ptr<Instancia> agente;
  int puerto_local = 0;
  Bytes primer;
};

}  // namespace relay_prueba
