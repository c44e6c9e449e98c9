// QOR::Com / Com_TCP over real loopback connections: segmented sending and
// receiving, the receive path of key messages, and the key exchange.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "libqor/codec/cifrado_aes.h"
#include "libqor/com/com_tcp.h"
#include "libqor/log/qor_log.h"
#include "tests/codec/registros_mercado.h"
#include "tests/com/enlace_tcp.h"

namespace {

using QOR::Com;
using QOR::Com_TCP;
using prueba::cabecera;
using prueba::Enlace;

// Both overloads build the string from an explicit length, so zero bytes inside binary payloads
// are kept and compared too.
std::string texto(const std::vector<unsigned char>& v) { return std::string(v.begin(), v.end()); }
std::string texto(const unsigned char* p, size_t n) { return std::string(reinterpret_cast<const char*>(p), n); }

// Records the header and length of every transport write, then writes.
class ComObservado : public Com_TCP {
 public:
  using Com_TCP::Com_TCP;
  // A snapshot of the header at the moment of one write. The values are copied because the same
  // header object serves the next segment, and after enviar() returns it shows just the last one.
  struct Escritura {
    char continuacion;
    uint32_t longitud_header;
    uint32_t n;
  };
  std::vector<Escritura> escrituras;
  // enviar() reaches the transport through this virtual call, so the override sees one entry per
  // segment. It records before writing, which means a write that then fails is listed as well.
  int enviar_(const unsigned char* b, uint32_t n, int t) override {
    escrituras.push_back({get_header().continuacion, get_header().get_longitud(), n});
    return Com_TCP::enviar_(b, n, t);
  }
};

// A log file in a temporary root, read back by the tests.
class LogTemporal {
 public:
  LogTemporal() {
    // mkdtemp replaces the X characters in place, so the template has to be a writable array and
    // not a pointer to a literal.
    char plantilla[] = "/tmp/com_log_XXXXXX";
    raiz_ = mkdtemp(plantilla);
    // crea_log is given the name of this variable rather than the path, so the variable must be
    // set before the call.
    setenv("COMTEST_ROOT", raiz_.c_str(), 1);
    log_.reset(QOR::crea_log("comtest", "log", "COMTEST_ROOT", 1, 1));
    if (log_) log_->nivel = 100;
  }
  ~LogTemporal() {
    // The log object goes first, so its file is no longer in use when the tree is removed.
    log_.reset();
    std::system(("rm -rf '" + raiz_ + "'").c_str());
  }
  QOR::qorLog* get() { return log_.get(); }
  // Reads the whole file again on each call. It uses log_ without a null check, so tests assert
  // get() before they come here.
  std::string contenido() {
    std::ifstream f(log_->ruta());
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  static int cuenta(const std::string& s, const std::string& que) {
    int n = 0;
    // The search moves on by one character, so overlapping matches count: "aa" is found twice in
    // "aaa".
    for (size_t p = s.find(que); p != std::string::npos; p = s.find(que, p + 1)) ++n;
    return n;
  }

 private:
  std::string raiz_;
  std::unique_ptr<QOR::qorLog> log_;
};

TEST(Com, FreshObjectState) {
  Com_TCP c;
  EXPECT_EQ(c.longitud_total(0), -1);
  EXPECT_EQ(c.get_item(0), nullptr);
  // The length 6 is given explicitly because the expected header ends in two zero bytes, which
  // would otherwise cut the string to "3000".
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&c.get_header()), 6), std::string("3000\0\0", 6));
  EXPECT_FALSE(c.hubo_intercambio_);
  EXPECT_EQ(c.get_longitud_clave(), 0u);
  EXPECT_EQ(c.get_rol(), Com::CLIENTE);
  unsigned char a[3] = {1, 2, 3}, b[2] = {4, 5};
  c.set_puntero(a, 3, 0);
  c.set_puntero(b, 2, 1);
  EXPECT_EQ(c.get_item(1), b);
  // The total runs from the given index to the end of the list: 3 + 2 = 5.
  EXPECT_EQ(c.longitud_total(0), 5);
  c.set_puntero(b, 2, 0);  // cont 0 starts a new list
  EXPECT_EQ(c.longitud_total(0), 2);
  // The restart also dropped the former item 1, so asking for a total from there gives -1, as on a
  // fresh object.
  EXPECT_EQ(c.longitud_total(1), -1);
}

// The length field has 16 bits, so one segment carries at most 65535 bytes and 70000 splits into
// 65535 + 4465.
TEST(Com, LongMessageIsWrittenBareIn65535And4465) {
  Enlace e;
  ComObservado com;
  com.set_stream(&e.a);
  const std::vector<unsigned char> datos = prueba::registros_mercado(70000);
  std::string recibido;
  // The reader runs before the send starts, so enviar() cannot stall on full socket buffers while
  // nobody empties them.
  std::thread lector([&] { recibido = prueba::lee(e.b, 70000); });
  com.set_puntero(datos.data(), 70000, 0);
  const int rc = com.enviar(1, 5);
  lector.join();
  EXPECT_EQ(rc, 70000);
  // A fatal check, because the lines below index both entries.
  ASSERT_EQ(com.escrituras.size(), 2u);
  // '2' announces a further segment and '0' marks the last one.
  EXPECT_EQ(com.escrituras[0].continuacion, '2');
  EXPECT_EQ(com.escrituras[0].n, 65535u);
  EXPECT_EQ(com.escrituras[0].longitud_header, 65535u);
  EXPECT_EQ(com.escrituras[1].continuacion, '0');
  EXPECT_EQ(com.escrituras[1].n, 4465u);
  EXPECT_EQ(com.get_header().continuacion, '0');
  EXPECT_EQ(com.get_header().get_longitud(), 4465u);
  EXPECT_EQ(recibido, texto(datos)) << "payload written without any header";
  // Nothing else follows on the wire.
  char x;
  ACE_Time_Value corto(0, 200000);
  // -1 means the 200 ms passed in silence. A closed connection would give 0, so this also shows
  // that the link is still open.
  EXPECT_EQ(e.b.recv(&x, 1, &corto), -1);
}

TEST(Com, CompressedPiecesLeaveAsOneZlibStream) {
  Enlace e;
  Com_TCP com;
  com.set_stream(&e.a);
  const std::vector<unsigned char> datos = prueba::registros_mercado(20000);
  com.set_puntero(datos.data(), 12345, 0);
  // The two pieces are 12345 + 7655 = 20000 bytes. They are given separately to show that the
  // piece boundary leaves no trace in the compressed stream.
  com.set_puntero(datos.data() + 12345, 20000 - 12345, 1);
  com.set_compresion('1');
  const int rc = com.enviar(0, 5);
  ASSERT_GT(rc, 0);
  // The result is the number of bytes sent after compression, so it must be below 20000. It is
  // also the exact count to read back next.
  ASSERT_LT(rc, 20000);
  const std::string z = prueba::lee(e.b, static_cast<size_t>(rc));
  Compresion_Pool pool;
  // n goes in as the compressed length and comes back as the inflated length, which the final
  // comparison uses.
  uint32_t n = static_cast<uint32_t>(z.size());
  std::unique_ptr<unsigned char[]> r(
      pool.comprime.descomprimir(reinterpret_cast<const unsigned char*>(z.data()), n, '1'));
  ASSERT_TRUE(r);
  EXPECT_EQ(texto(r.get(), n), texto(datos));
}

struct CasoCodigoMalo {
  const char* nombre;
  char compresion;
  char cifrado;
  uint32_t clave;  // bytes of key given to the cipher (0: none)
};

class EnvioSinDatos : public ::testing::TestWithParam<CasoCodigoMalo> {};

TEST_P(EnvioSinDatos, NoPayloadMeansMinus1AndNothingSent) {
  Enlace e;
  Com_TCP com;
  com.set_stream(&e.a);
  const unsigned char d[] = "registro";
  // The length 8 leaves out the terminating zero of the literal.
  com.set_puntero(d, 8, 0);
  com.set_compresion(GetParam().compresion);
  com.set_cifrado(GetParam().cifrado);
  // The key bytes are borrowed from the payload text; what matters here is their number. With
  // clave 7 the cipher gets a key, but one of a length it cannot use.
  if (GetParam().clave) com.set_clave_cifrado(d, GetParam().clave, GetParam().cifrado);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(com.enviar(0, 5), -1);
  ::testing::internal::GetCapturedStderr();
  char x;
  ACE_Time_Value corto(0, 200000);
  // The return value alone would not show that a partial message had gone out, so the peer end is
  // checked for silence.
  EXPECT_EQ(e.b.recv(&x, 1, &corto), -1);
}

INSTANTIATE_TEST_SUITE_P(Casos, EnvioSinDatos,
                         ::testing::Values(CasoCodigoMalo{"compresion_desconocida", '9', '0', 0},
                                           CasoCodigoMalo{"cifrado_desconocido", '0', '9', 0},
                                           // an AES key of 7 bytes makes the cipher fail
                                           CasoCodigoMalo{"falla_del_cifrado", '1', '3', 7}),
                         [](const ::testing::TestParamInfo<CasoCodigoMalo>& i) {
                           return std::string(i.param.nombre);
                         });

// ---- receiving ------------------------------------------------------------
struct CasoSegmentos {
  const char* nombre;
  std::vector<std::string> partes;  // payloads; all but the last carry '2'
  // The two counters tell the receive paths apart: a lone segment gives one "liberar=0" line,
  // while a message of n segments, n being 2 or more, gives n "liberar=1" lines.
  int liberar_1;                    // "liberar=1" lines
  int liberar_0;                    // "liberar=0" lines
};

class RecepcionSegmentada : public ::testing::TestWithParam<CasoSegmentos> {};

TEST_P(RecepcionSegmentada, SegmentsAreJoinedAndNotDecoded) {
  const CasoSegmentos c = GetParam();
  LogTemporal log;
  ASSERT_NE(log.get(), nullptr);
  Enlace e;
  Com_TCP com;
  com.set_nombre("Prueba");
  com.set_stream(&e.a);
  com.set_log(log.get());
  std::string todo, esperado;
  for (size_t i = 0; i < c.partes.size(); ++i) {
    // The headers claim compression '1' and cipher '3' although the parts are plain text. If
    // recibir() tried to decode them, the comparison with esperado would fail.
    todo += cabecera('1', '3', i + 1 < c.partes.size() ? '2' : '0', c.partes[i].size()) + c.partes[i];
    esperado += c.partes[i];
  }
  // The whole stream is written before recibir() starts on this same thread, so the socket buffers
  // have to hold it. The largest case is 6 + 65535 + 6 + 4465 = 70012 bytes.
  ASSERT_TRUE(prueba::escribe(e.b, todo));
  const int rc = com.recibir(5);
  EXPECT_EQ(rc, static_cast<int>(esperado.size()));
  EXPECT_EQ(com.longitud_total(0), static_cast<int>(esperado.size()));
  ASSERT_NE(com.get_item(0), nullptr);
  EXPECT_EQ(texto(com.get_item(0), esperado.size()), esperado) << "returned as received";
  EXPECT_EQ(com.get_header().compresion, '1');
  EXPECT_EQ(com.get_header().cifrado, '3');
  const std::string l = log.contenido();
  EXPECT_EQ(LogTemporal::cuenta(l, "Prueba Com_TCP::recibir_ liberar=1"), c.liberar_1) << l;
  EXPECT_EQ(LogTemporal::cuenta(l, "Prueba Com_TCP::recibir_ liberar=0"), c.liberar_0) << l;
  // LogTemporal owns the log, so com gives up its borrowed pointer before the test ends.
  com.set_log(nullptr);
}

INSTANTIATE_TEST_SUITE_P(
    Casos, RecepcionSegmentada,
    ::testing::Values(CasoSegmentos{"uno", {"abcdef"}, 0, 1}, CasoSegmentos{"dos", {"abc", "de"}, 2, 0},
                      CasoSegmentos{"tres", {"x", std::string(70000 - 65535, 'y'), "zz"}, 3, 0},
                      CasoSegmentos{"ultimo_vacio", {"abc", ""}, 2, 0},
                      CasoSegmentos{"maximo", {std::string(65535, 'm'), std::string(4465, 'n')}, 2, 0}),
    [](const ::testing::TestParamInfo<CasoSegmentos>& i) { return std::string(i.param.nombre); });

TEST(Com, ReceiveFailures) {
  {  // peer closes: 0
    Enlace e;
    Com_TCP com;
    com.set_stream(&e.a);
    e.b.close();
    // A close before the first header byte is an orderly end and gives 0. The case further down,
    // where the close falls inside a header, gives -1.
    EXPECT_EQ(com.recibir(5), 0);
    EXPECT_EQ(com.longitud_total(0), -1);
  }
  {  // silence: -1 after the time-out
    Enlace e;
    Com_TCP com;
    com.set_stream(&e.a);
    const auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(com.recibir(1), -1);
    // The bound is 900 ms for a 1-second wait, which leaves some room for timer granularity.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(900));
  }
  {  // short header alone: no message
    Enlace e;
    Com_TCP com;
    com.set_stream(&e.a);
    ASSERT_TRUE(prueba::escribe(e.b, "310"));
    e.b.close();
    EXPECT_EQ(com.recibir(5), -1);
    EXPECT_EQ(com.get_item(0), nullptr);
  }
  {  // a complete segment announcing more, then a short header: the segment so far
    Enlace e;
    Com_TCP com;
    com.set_stream(&e.a);
    // The first segment is marked '2', so recibir() goes on to a second header and gets two of its
    // six bytes. The 4 bytes already joined are still delivered.
    ASSERT_TRUE(prueba::escribe(e.b, cabecera('0', '0', '2', 4) + "abcd" + "31"));
    e.b.close();
    EXPECT_EQ(com.recibir(5), 4);
    EXPECT_EQ(texto(com.get_item(0), 4), "abcd");
  }
  {  // payload cut short: 0 and nothing kept
    Enlace e;
    Com_TCP com;
    com.set_stream(&e.a);
    // The header promises 10 bytes and 3 arrive before the close.
    ASSERT_TRUE(prueba::escribe(e.b, cabecera('0', '0', '0', 10) + "abc"));
    e.b.close();
    EXPECT_EQ(com.recibir(5), 0);
    EXPECT_EQ(com.get_item(0), nullptr);
  }
}

// ---- key exchange ----------------------------------------------------------
// The two ends of one exchange over a loopback link: `cliente` (end a)
// initiates, `servicio` (end b) answers.
struct Extremos {
  // Declared before the two Com_TCP objects and so destroyed after them, because both hold
  // pointers to its streams.
  Enlace e;
  Com_TCP cliente;
  Com_TCP servicio{Com::SERVICIO};
  // The exchange time-out given here applies to the initiating end; servicio keeps its default.
  explicit Extremos(int plazo_cliente = Com_TCP::PLAZO_INTERCAMBIO) : cliente(Com::CLIENTE, plazo_cliente) {
    cliente.set_stream(&e.a);
    servicio.set_stream(&e.b);
  }
};

// The answering end's part, as its thread runs it: the first message, read
// within `segundos`, answered when it is a key message. Its result, or -9
// when no key message arrived.
int responde_clave(Com_TCP& servicio, int segundos = 10) {
  unsigned char* b = nullptr;
  uint32_t n = 0;
  if (servicio.recibir_(b, n, segundos) <= 0) return -9;
  // The buffer filled by recibir_ belongs to the caller. The guard frees it on both returns below
  // and keeps it alive while intercambio_claves reads it.
  std::unique_ptr<unsigned char[]> g(b);
  // Continuation '1' marks a key message, as opposed to '0' and '2' for ordinary data.
  if (servicio.get_header().continuacion != '1') return -9;
  return servicio.intercambio_claves(Com::SERVICIO, b, n);
}

// The two ends of one exchange: `cliente` initiates from enviar(), the
// answering end runs on a thread.
TEST(IntercambioClaves, EncipheredSendFromClienteAgainstServicioGivesSameKey) {
  Extremos x;
  Enlace& e = x.e;
  Com_TCP& cliente = x.cliente;
  Com_TCP& servicio = x.servicio;
  const std::vector<unsigned char> datos = prueba::registros_mercado(30000);

  std::string carga;
  std::atomic<int> rc_servicio{-9};
  std::thread t([&] {
    // The exchange must be over before the raw reads below, since they take bytes from the same
    // stream behind the back of servicio.
    rc_servicio = responde_clave(servicio);
    if (rc_servicio == -9) return;
    // What follows is the bare payload, up to the close.
    char buf[4096];
    ACE_Time_Value tv(10);
    ssize_t r;
    while ((r = e.b.recv(buf, sizeof buf, &tv)) > 0) carga.append(buf, static_cast<size_t>(r));
  });
  cliente.set_puntero(datos.data(), static_cast<uint32_t>(datos.size()), 0);
  cliente.set_compresion('1');
  cliente.set_cifrado('3');
  const int rc = cliente.enviar(0, 10);
  // Closing the write side makes the peer's recv return 0 and ends its loop. Without it the join
  // would last until the 10-second time-out.
  e.a.close_writer();
  t.join();

  // Checked after the join: a fatal assertion returns from the test, and a thread that is still
  // joinable would then end the program.
  ASSERT_EQ(rc_servicio, 0);
  ASSERT_GT(rc, 0);
  EXPECT_TRUE(cliente.hubo_intercambio_);
  EXPECT_EQ(cliente.get_header().cifrado, '3') << "codes restored after the exchange";
  // Both ends hold the same 32-character key, in the layer and in cipher '3'.
  ASSERT_EQ(cliente.get_longitud_clave(), 32u);
  ASSERT_EQ(servicio.get_longitud_clave(), 32u);
  EXPECT_EQ(texto(cliente.get_clave(), 32), texto(servicio.get_clave(), 32));
  Cifrado_i* kc = cliente.cifrado().cifra.obtener('3');
  Cifrado_i* ks = servicio.cifrado().cifra.obtener('3');
  ASSERT_EQ(kc->get_longitud_clave(0), 32u);
  EXPECT_EQ(texto(kc->get_clave(0), 32), texto(ks->get_clave(0), 32));
  // The payload deciphers with the answering end's key and inflates.
  ASSERT_EQ(carga.size(), static_cast<size_t>(rc));
  // The sender compresses and then enciphers, so the order is reversed here. n passes through both
  // steps, from enciphered to compressed to original length.
  uint32_t n = static_cast<uint32_t>(carga.size());
  std::unique_ptr<unsigned char[]> z(
      servicio.cifrado().cifra.descifrar(reinterpret_cast<const unsigned char*>(carga.data()), n, '3'));
  ASSERT_TRUE(z);
  std::unique_ptr<unsigned char[]> p(servicio.compresion().comprime.descomprimir(z.get(), n, '1'));
  ASSERT_TRUE(p);
  EXPECT_EQ(texto(p.get(), n), texto(datos));
}

TEST(IntercambioClaves, RecibirAnswersAKeyMessageThenReadsTheMessage) {
  Extremos x;
  Enlace& e = x.e;
  Com_TCP& agente = x.cliente;
  Com_TCP& host = x.servicio;
  const unsigned char clave_host[] = "ABCDEF0123456789ABCDEF0123456789";
  host.set_clave(clave_host, 32);  // a key already held is sent again

  std::atomic<int> rc_host{-9};
  // A single recibir() call covers both messages: it answers the key message internally and then
  // returns the length of the ordinary one.
  std::thread t([&] { rc_host = host.recibir(10); });
  agente.set_cifrado('3');
  ASSERT_EQ(agente.intercambio_claves(Com::CLIENTE, nullptr, 0), 0);
  EXPECT_EQ(texto(agente.get_clave(), agente.get_longitud_clave()), texto(clave_host, 32));
  // A framed message enciphered with the agreed key.
  const std::string plano = "mensaje cifrado";
  // n starts as the 15 bytes of the text and leaves cifrar as the enciphered length, which the
  // frame header has to state.
  uint32_t n = static_cast<uint32_t>(plano.size());
  std::unique_ptr<unsigned char[]> c(
      agente.cifrado().cifra.cifrar(reinterpret_cast<const unsigned char*>(plano.data()), n, '3'));
  ASSERT_TRUE(c);
  ASSERT_TRUE(prueba::escribe(e.a, cabecera('0', '3', '0', n) + texto(c.get(), n)));
  t.join();
  // The result is the enciphered length, because recibir() hands over the payload as it came.
  ASSERT_EQ(rc_host, static_cast<int>(n));
  EXPECT_TRUE(host.hubo_intercambio_);
  EXPECT_EQ(texto(host.get_item(0), n), texto(c.get(), n)) << "not deciphered on receipt";
}

TEST(IntercambioClaves, SessionKeyNeverReachesTheLog) {
  LogTemporal log;
  ASSERT_NE(log.get(), nullptr);
  log.get()->nivel = 400;
  Extremos x;
  Com_TCP& cliente = x.cliente;
  Com_TCP& servicio = x.servicio;
  cliente.set_nombre("Cli");
  servicio.set_nombre("Srv");
  cliente.set_log(log.get());
  servicio.set_log(log.get());
  std::thread t([&] { responde_clave(servicio); });
  cliente.set_cifrado('3');
  ASSERT_EQ(cliente.intercambio_claves(Com::CLIENTE, nullptr, 0), 0);
  t.join();
  cliente.set_log(nullptr);
  servicio.set_log(nullptr);
  const std::string l = log.contenido();
  // These two lines prove that both ends did write to this log, so the searches for the key below
  // do not pass just because the file is empty.
  EXPECT_NE(l.find("Cli Com_TCP::intercambio_claves=>FIN CLAVES"), std::string::npos) << l;
  EXPECT_NE(l.find("Srv Com_TCP::intercambio_claves=>clave no existe => se genera"), std::string::npos);
  const std::string k = texto(cliente.get_clave(), cliente.get_longitud_clave());
  ASSERT_EQ(k.size(), 32u);
  EXPECT_EQ(l.find(k), std::string::npos) << "session key written to the log";
  // Half of the key is searched for as well, to catch a line that prints it cut short or split.
  EXPECT_EQ(l.find(k.substr(0, 16)), std::string::npos);
}

TEST(IntercambioClaves, PlainSendWithCipherCodeStillExchangesFirst) {
  Extremos x;
  Enlace& e = x.e;
  Com_TCP& cliente = x.cliente;
  std::string carga;
  std::thread t([&] {
    if (responde_clave(x.servicio) != 0) return;
    // Reading starts once the exchange has succeeded, so these 5 bytes are payload and not part of
    // a key message.
    carga = prueba::lee(e.b, 5);
  });
  cliente.set_puntero("hola!", 5, 0);
  cliente.set_cifrado('3');
  EXPECT_EQ(cliente.enviar(1, 10), 5);
  t.join();
  EXPECT_TRUE(cliente.hubo_intercambio_);
  EXPECT_EQ(carga, "hola!") << "plano: neither compressed nor enciphered";
  // Second send: no new exchange.
  std::thread t2([&] { carga = prueba::lee(e.b, 3); });
  cliente.set_puntero("otr", 3, 0);
  cliente.set_cifrado('3');
  EXPECT_EQ(cliente.enviar(1, 10), 3);
  t2.join();
  EXPECT_EQ(carga, "otr");
}

TEST(IntercambioClaves, SilentPeerFailsAndNextSendTriesAgain) {
  Enlace e;
  Com_TCP cliente(Com::CLIENTE, 1);  // 1-second wait for the test
  cliente.set_stream(&e.a);
  // The second round shows that a failed exchange leaves no mark: the next send starts again with
  // a new key message.
  for (int intento = 0; intento < 2; ++intento) {
    cliente.set_puntero("dato", 4, 0);
    cliente.set_cifrado('3');
    EXPECT_EQ(cliente.enviar(0, 5), -1);
    EXPECT_FALSE(cliente.hubo_intercambio_);
    // What reached the peer: one key message (the public key), nothing else.
    const std::string h = prueba::lee(e.b, 6, 5);
    ASSERT_EQ(h.size(), 6u);
    // Version '3', compression '0', cipher '3' and continuation '1', the mark of a key message.
    EXPECT_EQ(h.substr(0, 4), "3031");
    // The length is big-endian. The casts to unsigned char prevent sign extension: bytes 0x01 and
    // 0x26 give 256 + 38 = 294.
    const size_t n = (static_cast<unsigned char>(h[4]) << 8) | static_cast<unsigned char>(h[5]);
    EXPECT_GT(n, 150u);
    // Taking the body off the stream also lets the next round begin at a header.
    EXPECT_EQ(prueba::lee(e.b, n, 5).size(), n);
    char x;
    ACE_Time_Value corto(0, 100000);
    EXPECT_EQ(e.b.recv(&x, 1, &corto), -1);
  }
}

TEST(IntercambioClaves, SessionKeyOver1024BytesFailsTheExchange) {
  Extremos x(10);
  Com_TCP& cliente = x.cliente;
  const std::string grande(1100, 'K');
  x.servicio.set_clave(reinterpret_cast<const unsigned char*>(grande.data()), 1100);
  std::thread t([&] {
    ::testing::internal::CaptureStderr();
    // The result is dropped, as the verdict is taken from the initiating end.
    responde_clave(x.servicio);
    ::testing::internal::GetCapturedStderr();
  });
  cliente.set_cifrado('3');
  EXPECT_EQ(cliente.intercambio_claves(Com::CLIENTE, nullptr, 0), -1);
  t.join();
  EXPECT_TRUE(cliente.cifrado().cifra.obtener('3')->requiere_clave(0)) << "cipher keeps what it had";
}

TEST(IntercambioClaves, OtherModesDoNothing) {
  Enlace e;
  Com_TCP c;
  c.set_stream(&e.a);
  c.set_cifrado('3');
  // A completed exchange returns 0 too, so it is the silent wire checked below that shows nothing
  // was done.
  EXPECT_EQ(c.intercambio_claves(7, nullptr, 0), 0);
  EXPECT_EQ(c.intercambio_claves(-1, nullptr, 0), 0);
  char x;
  ACE_Time_Value corto(0, 100000);
  EXPECT_EQ(e.b.recv(&x, 1, &corto), -1);
}

// Several exchanges at once: key-pair generation is serialised by one lock
// and each connection ends with its own agreed key.
TEST(IntercambioClaves, ConcurrentExchangesEachAgree) {
  constexpr int kPares = 3;
  // Held through pointers, because the Com_TCP objects keep addresses of streams inside their own
  // Extremos, which therefore must not move when the vector grows.
  std::vector<std::unique_ptr<Extremos>> pares;
  for (int i = 0; i < kPares; ++i) {
    // The waits are 30 seconds because key generation takes turns, so one pair may have to wait
    // for the others.
    pares.push_back(std::make_unique<Extremos>(30));
    pares[i]->cliente.set_cifrado('3');
  }
  std::vector<std::thread> hilos;
  // Sized in advance: pair i writes slots 2i and 2i + 1, so the threads touch separate elements
  // and need no lock. The -9 stays if a thread stores nothing.
  std::vector<int> rc(2 * kPares, -9);
  for (int i = 0; i < kPares; ++i) {
    // i is captured by value, since the loop changes it while the threads run.
    hilos.emplace_back([&, i] { rc[2 * i] = pares[i]->cliente.intercambio_claves(Com::CLIENTE, nullptr, 0); });
    hilos.emplace_back([&, i] { rc[2 * i + 1] = responde_clave(pares[i]->servicio, 30); });
  }
  for (auto& h : hilos) h.join();
  for (int i = 0; i < kPares; ++i) {
    const Com_TCP& cliente = pares[i]->cliente;
    EXPECT_EQ(rc[2 * i], 0);
    EXPECT_EQ(rc[2 * i + 1], 0);
    ASSERT_EQ(cliente.get_longitud_clave(), 32u);
    EXPECT_EQ(texto(cliente.get_clave(), 32), texto(pares[i]->servicio.get_clave(), 32));
    if (i > 0) {
      EXPECT_NE(texto(cliente.get_clave(), 32), texto(pares[0]->cliente.get_clave(), 32));
    }
  }
}

}  // namespace
