// The session core in this process: a fixed-record connection's acceptor
// with typed settings, its own reactor thread, a loopback listener standing
// for the central host and a loopback client. Every session is a real
// Sesion (its writer, host reader, handler and local reader threads over real
// sockets); no agent process is started.
#include <gtest/gtest.h>

#include <ace/INET_Addr.h>
#include <ace/Reactor.h>
#include <ace/SOCK_Acceptor.h>
#include <ace/SOCK_Connector.h>
#include <ace/SOCK_Stream.h>
#include <ace/Thread.h>
#include <ace/Thread_Manager.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>

#include "agent/config/ajustes_conexion.h"
#include "agent/config/st_wrk.h"
#include "agent/sesion/client_accept_fix.h"
#include "fix/base_fix.h"
#include "libqor/log/qor_log.h"
#include "sesion/entorno_sesion.h"

namespace {

using Reloj = std::chrono::steady_clock;

using fix_prueba::mensaje_de;

// Reads until `n` bytes arrived (true) or `ms` passed.
bool recibe(ACE_SOCK_Stream& s, std::string& destino, size_t n, int ms = 3000) {
  const auto fin = Reloj::now() + std::chrono::milliseconds(ms);
  char b[65536];
  while (destino.size() < n && Reloj::now() < fin) {
    ACE_Time_Value espera(0, 50000);
    const ssize_t k = s.recv(b, sizeof b, &espera);
    if (k > 0) destino.append(b, static_cast<size_t>(k));
    if (k == 0) return false;
  }
  return destino.size() >= n;
}

// True once the peer closed the socket (before `ms` passed).
bool cerrado_por_el_otro(ACE_SOCK_Stream& s, int ms = 5000) {
  const auto fin = Reloj::now() + std::chrono::milliseconds(ms);
  char b[4096];
  while (Reloj::now() < fin) {
    ACE_Time_Value espera(0, 50000);
    const ssize_t k = s.recv(b, sizeof b, &espera);
    if (k == 0 || (k < 0 && errno != ETIME && errno != EWOULDBLOCK && errno != EAGAIN)) return true;
  }
  return false;
}

class SesionFix : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { sesion_prueba::prepara_proceso(); }

  void SetUp() override {
    ACE_INET_Addr escucha_host(static_cast<u_short>(0), "127.0.0.1");
    ASSERT_EQ(host_.open(escucha_host, 1), 0);
    ACE_INET_Addr real;
    host_.get_local_addr(real);

    ajustes_ = sesion_prueba::ajustes_de_prueba(real.get_port_number());
    acceptor_.reset(new Client_AcceptFix(ajustes_, reactor_.reactor(), 0));
    ASSERT_EQ(acceptor_->iniciar(), 0);
    ASSERT_EQ(acceptor_->open(), 0);
  }

  void TearDown() override {
    cliente_.close();
    lado_host_.close();
    acceptor_.reset();  // ends the sessions still alive and waits for them
    host_.close();
  }

  // A client connects and the session's writer reaches the host.
  void conecta() {
    ACE_SOCK_Connector con;
    ACE_INET_Addr local(static_cast<u_short>(std::atoi(ajustes_.puerto_local.c_str())), "127.0.0.1");
    ASSERT_EQ(con.connect(cliente_, local), 0);
    ACE_Time_Value espera(3);
    ASSERT_EQ(host_.accept(lado_host_, nullptr, &espera), 0);
  }

  // Waits until the acceptor counts `n` connections.
  bool espera_conectados(int n, int ms = 5000) {
    const auto fin = Reloj::now() + std::chrono::milliseconds(ms);
    while (Reloj::now() < fin) {
      if (acceptor_->getconectados() == n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  AjustesConexion ajustes_;
  sesion_prueba::HiloReactor reactor_;
  std::unique_ptr<Client_AcceptFix> acceptor_;
  ACE_SOCK_Acceptor host_;
  ACE_SOCK_Stream lado_host_;
  ACE_SOCK_Stream cliente_;
};

TEST_F(SesionFix, MensajesEnterosYEnOrdenEnAmbosSentidos) {
  conecta();
  std::string al_host, al_cliente;
  std::string enviados_host, enviados_cliente;
  for (int i = 0; i < 20; ++i) {
    const std::string m = mensaje_de("C" + std::to_string(i), 100 + 37 * i);
    enviados_host += m;
    ASSERT_EQ(cliente_.send_n(m.data(), m.size()), static_cast<ssize_t>(m.size()));
    const std::string r = mensaje_de("H" + std::to_string(i), 80 + 53 * i);
    enviados_cliente += r;
    ASSERT_EQ(lado_host_.send_n(r.data(), r.size()), static_cast<ssize_t>(r.size()));
  }
  ASSERT_TRUE(recibe(lado_host_, al_host, enviados_host.size()));
  ASSERT_TRUE(recibe(cliente_, al_cliente, enviados_cliente.size()));
  EXPECT_EQ(al_host, enviados_host);
  EXPECT_EQ(al_cliente, enviados_cliente);
  EXPECT_EQ(acceptor_->getconectados(), 1);
}

TEST_F(SesionFix, HostQueSeVaCierraAlClienteYLiberaLaSesion) {
  conecta();
  const std::string m = mensaje_de("ANTES", 200);
  ASSERT_EQ(cliente_.send_n(m.data(), m.size()), static_cast<ssize_t>(m.size()));
  std::string llegado;
  ASSERT_TRUE(recibe(lado_host_, llegado, m.size()));
  lado_host_.close();
  EXPECT_TRUE(cerrado_por_el_otro(cliente_));
  EXPECT_TRUE(espera_conectados(0));
}

TEST_F(SesionFix, ClienteQueSeVaCierraElHostYLiberaLaSesion) {
  conecta();
  const std::string m = mensaje_de("ULTIMO", 150);
  ASSERT_EQ(cliente_.send_n(m.data(), m.size()), static_cast<ssize_t>(m.size()));
  cliente_.close();
  std::string llegado;
  // What the client sent before leaving still reaches the host, then the
  // host link is closed.
  recibe(lado_host_, llegado, m.size());
  EXPECT_EQ(llegado, m);
  EXPECT_TRUE(cerrado_por_el_otro(lado_host_));
  EXPECT_TRUE(espera_conectados(0));
}

// Every ended session gives back all of its threads (see hilos_test.cpp):
// after two hundred FIX sessions, half ended by the client and half by the
// host, the process maps no more thread stacks than before them.
TEST_F(SesionFix, CadaSesionDevuelveSusHilos) {
  const auto una_sesion = [this](bool termina_cliente) {
    conecta();
    const std::string m = mensaje_de("IDA", 120), r = mensaje_de("VUELTA", 90);
    ASSERT_EQ(cliente_.send_n(m.data(), m.size()), static_cast<ssize_t>(m.size()));
    ASSERT_EQ(lado_host_.send_n(r.data(), r.size()), static_cast<ssize_t>(r.size()));
    std::string al_host, al_cliente;
    ASSERT_TRUE(recibe(lado_host_, al_host, m.size()));
    ASSERT_TRUE(recibe(cliente_, al_cliente, r.size()));
    if (termina_cliente) {
      cliente_.close();
      ASSERT_TRUE(cerrado_por_el_otro(lado_host_));
    } else {
      lado_host_.close();
      ASSERT_TRUE(cerrado_por_el_otro(cliente_));
    }
    cliente_.close();
    lado_host_.close();
    ASSERT_TRUE(espera_conectados(0));
  };
  ASSERT_NO_FATAL_FAILURE(una_sesion(true));
  const int inicio = sesion_prueba::pilas_estables();
  for (int i = 0; i < 200; ++i) ASSERT_NO_FATAL_FAILURE(una_sesion(i % 2 == 0)) << "session " << i;
  int ahora = 0;
  EXPECT_TRUE(sesion_prueba::pilas_vuelven_a(inicio, 5000, &ahora))
      << "stacks before: " << inicio << ", after 200 sessions: " << ahora;
}

TEST_F(SesionFix, VariosClientesCadaUnoConSuSesion) {
  conecta();
  ACE_SOCK_Stream segundo_cliente, segundo_host;
  ACE_SOCK_Connector con;
  ACE_INET_Addr local(static_cast<u_short>(std::atoi(ajustes_.puerto_local.c_str())), "127.0.0.1");
  ASSERT_EQ(con.connect(segundo_cliente, local), 0);
  ACE_Time_Value espera(3);
  ASSERT_EQ(host_.accept(segundo_host, nullptr, &espera), 0);
  EXPECT_TRUE(espera_conectados(2));

  const std::string a = mensaje_de("UNO", 120), b = mensaje_de("DOS", 140);
  ASSERT_EQ(cliente_.send_n(a.data(), a.size()), static_cast<ssize_t>(a.size()));
  ASSERT_EQ(segundo_cliente.send_n(b.data(), b.size()), static_cast<ssize_t>(b.size()));
  std::string r1, r2;
  ASSERT_TRUE(recibe(lado_host_, r1, a.size()));
  ASSERT_TRUE(recibe(segundo_host, r2, b.size()));
  EXPECT_EQ(r1, a);
  EXPECT_EQ(r2, b);

  // The acceptor going away ends both sessions.
  acceptor_.reset();
  EXPECT_TRUE(cerrado_por_el_otro(segundo_cliente));
  EXPECT_TRUE(cerrado_por_el_otro(segundo_host));
  segundo_cliente.close();
  segundo_host.close();
}

}  // namespace
