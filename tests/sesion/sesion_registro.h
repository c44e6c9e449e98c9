// The base of the in-process tests of record connections: the test's host
// on loopback (it answers the presentation with its 0007 reply), the real
// Client_Accept of connection 1 with typed settings on its own reactor
// thread, and loopback clients; no agent process.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "agent/config/st_wrk.h"
#include "agent/host/vigia_escucha.h"
#include "agent/sesion/client_accept.h"
#include "comun/fixture_relay.h"
#include "libqor/log/qor_log.h"
#include "sesion/entorno_sesion.h"

namespace sesion_prueba {

using namespace relay_prueba;

constexpr const char* FECHA = "250909";

// The base of the record sessions: a host, the acceptor of connection 1 and
// its reactor. The session's host link is the host's connection 0.
class SesionRegistro : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { prepara_proceso(); }

  void SetUp() override {
    st_wrk::instancia()->borra_clave_sesion();
    host.reset(new HostFalso());
  }

  void TearDown() override {
    if (vigia_) vigia_->detener();
    vigia_.reset();
    acceptor_.reset();  // ends the sessions still alive and waits for them
    host.reset();
  }

  // The settings of a session in role `rol` (TMAX 100 ms).
  AjustesConexion ajustes(const std::string& rol) {
    AjustesConexion a = ajustes_de_prueba(host->puerto());
    a.rol = rol;
    a.tmax_local = 100;
    a.tmax_host = 100;
    return a;
  }

  // Small queues and socket buffers, so that a burst fills them at once
  // (queue marks 16384 bytes, socket buffers 65536, TMAX 20 ms), TIMEOUT 5 s.
  AjustesConexion ajustes_carga(const std::string& rol, int time_queue) {
    AjustesConexion a = ajustes(rol);
    a.timeout = 5;
    a.time_queue = time_queue;
    a.cola_alta = 16384;
    a.cola_baja = 16384;
    a.socket.sndbuf = ValorAjuste{"65536", true};
    a.socket.rcvbuf = ValorAjuste{"65536", true};
    a.tmax_local = 20;
    a.tmax_host = 20;
    return a;
  }

  // A session of role `rol` under the load settings (quiet log) that has
  // taken the host's 'N' reply; `c` is set up by the caller before.
  void sesion_de_carga(ClienteLocal& c, const std::string& rol, int time_queue = 5, int timeout = 5) {
    host->set_respuesta('N', "0000000055", FECHA);
    AjustesConexion a = ajustes_carga(rol, time_queue);
    a.timeout = timeout;
    ASSERT_NO_FATAL_FAILURE(arranca(a, 5));
    ASSERT_NO_FATAL_FAILURE(abre_sesion(c));
    ASSERT_TRUE(espera_respuesta());
  }

  // Starts the acceptor with `a`, the log at level `debug`.
  void arranca(const AjustesConexion& a, int debug = 15) {
    if (QOR::qorLog* lg = st_wrk::instancia()->log) lg->nivel = debug;
    log_.reset(new MarcaLog());
    puerto_local = std::atoi(a.puerto_local.c_str());
    acceptor_.reset(new Client_Accept(a, reactor_.reactor(), a.es_mcas() ? 1 : 0, nullptr));
    ASSERT_EQ(acceptor_->iniciar(), 0);
    ASSERT_EQ(acceptor_->open(), 0);
  }

  // As arranca, with the connection's real listener watcher: it proves the
  // host reachable (a host connection of its own), opens the listener and
  // reopens it after each session, once the host has been reached again.
  void arranca_con_vigia(const AjustesConexion& a, int debug = 15) {
    if (QOR::qorLog* lg = st_wrk::instancia()->log) lg->nivel = debug;
    log_.reset(new MarcaLog());
    puerto_local = std::atoi(a.puerto_local.c_str());
    vigia_.reset(new VigiaEscucha(a));
    acceptor_.reset(new Client_Accept(a, reactor_.reactor(), a.es_mcas() ? 1 : 0, vigia_.get()));
    ASSERT_EQ(acceptor_->iniciar(), 0);
    vigia_->set_acceptor_1(acceptor_.get());
    ASSERT_EQ(vigia_->iniciar(), 0);
  }

  // Connects a client and sends its first record; waits for the session's
  // host link and the presentation on it.
  void abre_sesion(ClienteLocal& c, const std::string& agente_id = "AB12") {
    ASSERT_TRUE(c.conecta(puerto_local, 5000));
    primer = registro(agente_id, "PRIMER-REGISTRO", 40);
    c.envia(primer);
    ASSERT_TRUE(host->espera_conexiones(1, 5000));
    ASSERT_TRUE(host->espera_unidades(0, 1, 5000));
  }

  // `n` host replies have been taken since the acceptor was started (or
  // since olvida_respuestas), the last one by the session that just opened.
  bool espera_respuesta(int n = 1) {
    return espera([this, n] { return cuenta_log("Respuesta a msj 7 (") >= n; }, 5000);
  }
  // The replies taken so far (and every log line) no longer count.
  void olvida_respuestas() { log_.reset(new MarcaLog()); }

  // The session of `c` carries a record each way, whole and once.
  void ida_y_vuelta(ClienteLocal& c) {
    const Bytes ida = registro("CD34", "IDA", 50);
    c.envia(ida);
    ASSERT_TRUE(espera(
        [&] {
          const std::vector<Bytes> rs = host->registros(0);
          return !rs.empty() && rs.back() == ida;
        },
        10000));
    const Bytes vuelta = registro("CD34", "VUELTA", 50);
    const size_t antes = c.recibido().size();
    host->envia(0, vuelta);
    // As it is, or inside a block in the aggregating role.
    ASSERT_TRUE(espera([&] { return registros_de(c.recibido().substr(antes)) == std::vector<Bytes>{vuelta}; }, 10000));
  }

  // The acceptor goes, as at the agent's stop: it ends the sessions still
  // alive and waits for them.
  void termina() { acceptor_.reset(); }
  // Closes the listener if the last session has not, and opens it again, as
  // the connection's listener watcher does in the agent between sessions.
  void reabre() {
    acceptor_->close();
    ASSERT_EQ(acceptor_->open(), 0);
  }

  bool sesion_liberada(int ms = 5000) {
    return espera([this] { return acceptor_->getconectados() == 0; }, ms);
  }

  int cuenta_log(const std::string& texto) const { return log_ ? log_->cuenta(texto) : 0; }
  int conectados() { return acceptor_->getconectados(); }

  std::unique_ptr<HostFalso> host;
  int puerto_local = 0;
  Bytes primer;

 private:
  HiloReactor reactor_;
  std::unique_ptr<Client_Accept> acceptor_;
  std::unique_ptr<VigiaEscucha> vigia_;  // stopped before the acceptor goes
  std::unique_ptr<MarcaLog> log_;
};

// The records inside what a client received, blocks opened (type 2 with
// `clave`); *bloques counts the blocks, *tipo2 the enciphered ones.
inline std::vector<Bytes> registros_cliente(const ClienteLocal& c, const Bytes& clave, bool* ok, int* bloques,
                                     int* tipo2 = nullptr) {
  std::vector<Bytes> v;
  *ok = true;
  *bloques = 0;
  if (tipo2) *tipo2 = 0;
  for (const auto& u : c.unidades()) {
    const int t = tipo_bloque(u);
    if (t == 0) {
      v.push_back(u);
      continue;
    }
    ++*bloques;
    if (t == 2 && tipo2) ++*tipo2;
    bool b = false;
    for (auto& r : abre_bloque(u, t == 2 ? clave : Bytes(), &b)) v.push_back(r);
    *ok = *ok && b && u.size() <= 9999;
  }
  return v;
}

}  // namespace sesion_prueba
