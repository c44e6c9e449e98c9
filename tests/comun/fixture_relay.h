// The shared fixture of the relay's end-to-end tests: a throw-away instance of
// the real agent (bin/Tramex + bin/ZEVKOR.cfg, console mode, a window
// covering the whole day), a central host and a local client played by the
// test over loopback TCP.
#pragma once

#include <sys/types.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "comun/hijo.h"

namespace relay_prueba {

using Bytes = std::string;

// A free TCP port on `ip` (bound to port 0, read back, released).
int puerto_libre(const char* ip = "127.0.0.1");

// The whole answer (status line, headers, body) to "GET `ruta`" on
// 127.0.0.1:puerto; "" when nothing answered within `ms`.
std::string http_get(int puerto, const std::string& ruta, int ms = 5000);
// The value of the Prometheus sample whose line starts with `muestra`
// ("name{labels}"); -1 when there is none.
double muestra_prometheus(const std::string& texto, const std::string& muestra);

// A record of `total` bytes (>= 9): four EBCDIC length digits (total - 1),
// the market-agent code at bytes 4-7 (EBCDIC), then `texto` (EBCDIC)
// padded with EBCDIC blanks.
Bytes registro(const std::string& agente, const std::string& texto, size_t total);
// A record whose bytes after the agent code are random (incompressible);
// bytes 8-15 carry the sequence number in decimal (EBCDIC) for ordering.
Bytes registro_aleatorio(const std::string& agente, uint32_t secuencia, size_t total, uint32_t semilla);
// `n` incompressible 100-byte records numbered from 0 (registro_aleatorio
// with `semilla`); their stream is appended to *flujo when it is not null.
std::vector<Bytes> rafaga(size_t n, Bytes* flujo, uint32_t semilla);
// Appends `n` records "<prefijo><i>" of agent AB12 (registro), the i-th
// `largo + paso * i` bytes long, to `registros` and their bytes to `flujo`.
void serie(std::vector<Bytes>& registros, Bytes& flujo, const std::string& prefijo, int n, size_t largo,
           size_t paso = 0);
// The stream cut in pieces of `tam` bytes (the last one shorter), in order.
std::vector<Bytes> trozos(const Bytes& flujo, size_t tam);
// Where the first difference between two record lists lies ("" when they
// are equal), short enough for a failure message.
std::string diferencia(const std::vector<Bytes>& esperado, const std::vector<Bytes>& visto);
// The heartbeat (EBCDIC "0001" + 0x09).
Bytes latido();
// EBCDIC <-> ASCII of a whole string.
std::string a_ascii(const Bytes& b);
Bytes a_ebcdic(const std::string& s);
// Splits a byte stream into whole units; `resto` receives an unfinished tail.
std::vector<Bytes> divide_unidades(const Bytes& flujo, Bytes* resto = nullptr);
// Block type of a unit (byte 4 when it is 1, 2 or 3), else 0.
int tipo_bloque(const Bytes& unidad);
// The records inside a block (deciphered with `clave` when not empty).
// Empty vector and *ok false when it cannot be decoded.
std::vector<Bytes> abre_bloque(const Bytes& bloque, const Bytes& clave, bool* ok, size_t* crudo = nullptr);
// One block of the given type (1, 2 or 3) holding `registros`, enciphered
// with `clave` when it is not empty.
Bytes bloque_de(const std::vector<Bytes>& registros, unsigned char tipo, const Bytes& clave = Bytes());
// The records in a stream of units: plain records as they are, blocks
// opened (type 2 with `clave`), heartbeats left out. *ok false when a block
// failed to open or a unit was left unfinished.
std::vector<Bytes> registros_de(const Bytes& flujo, const Bytes& clave = Bytes(), bool* ok = nullptr);
// The session key the host and the agent derive from a reply date.
Bytes clave_de(const std::string& fecha6, const std::string& texto = "PQDNBWHRJ");

// ---- the agent as a process -------------------------------------------------
class Instancia {
 public:
  // Creates <tmp>/bin/Tramex and <tmp>/bin/ZEVKOR.cfg with `ajustes` (merged
  // over the test defaults), and <tmp>/log.
  explicit Instancia(const std::map<std::string, std::string>& ajustes);
  ~Instancia();

  const std::string& raiz() const { return raiz_; }
  void escribe_kor_id(const std::string& contenido);
  std::string lee_kor_id() const;

  // The next arranca() starts the agent without the superuser's right to
  // ignore file permissions, so that a read-only file denies it (EACCES)
  // even when the tests run as root.
  void sin_permiso_de_superusuario() { sin_dac_ = true; }
  bool arranca();
  // SIGINT, then waits up to `ms`; returns the exit status (-999 when it had
  // to be killed).
  int detiene(int ms = 20000);
  bool vivo();
  pid_t pid() const { return hijo_ ? hijo_->pid() : -1; }
  // Waits for the process to end by itself; its exit status or -999.
  int espera_fin(int ms);

  std::string log() const;
  // Waits until the log holds `texto` (optionally `veces` times).
  bool espera_log(const std::string& texto, int ms, int veces = 1) const;
  int cuenta_log(const std::string& texto) const;
  // What the agent wrote to its standard error so far.
  std::string error_estandar() const;
  // The first line of a sanitizer report on the agent's standard error
  // (empty when there is none).
  std::string informe_sanitizer() const;
  // User + system CPU time of the process in clock ticks.
  long tiempo_cpu() const;
  // The TCP ports the process listens on (IPv4), sorted.
  std::vector<int> puertos_en_escucha() const;

 private:
  std::string raiz_;
  std::unique_ptr<prueba::Hijo> hijo_;
  bool sin_dac_ = false;
};

// ---- the central host played by the test --------------------------------------
class HostFalso {
 public:
  // Listens on ip:puerto (0: any free port).
  explicit HostFalso(const std::string& ip = "127.0.0.1", int puerto = 0);
  ~HostFalso();

  int puerto() const { return puerto_; }
  // How the host answers a presentation: 'S', 'N', or 0 (no answer).
  void set_respuesta(char cifrado, const std::string& sesion = "0000054321", const std::string& fecha = "250102");
  // Sends the reply to connection i now.
  void responde(int i);
  // The key of the reply date (empty when the host answered 'N').
  Bytes clave() const;

  // Stops accepting (connections wait in a full backlog) / accepts again.
  void deja_de_aceptar();
  void acepta_de_nuevo();

  int conexiones() const;
  bool espera_conexiones(int n, int ms) const;
  // Units received on connection i (the presentation included).
  std::vector<Bytes> unidades(int i) const;
  bool espera_unidades(int i, size_t n, int ms) const;
  // Raw bytes received on connection i.
  Bytes recibido(int i) const;
  // Records received on connection i, blocks opened, in order (presentation
  // and heartbeats left out). *ok false when a block failed to open.
  std::vector<Bytes> registros(int i, bool* ok = nullptr) const;
  bool cerrada(int i) const;
  bool espera_cierre(int i, int ms) const;
  void envia(int i, const Bytes& datos);
  // Stops reading connection i (the agent's writes then meet TCP's flow
  // control) / reads on.
  void pausa_lectura(int i, bool pausa);
  void cierra(int i);
  // Milliseconds (steady clock) when the last byte arrived on connection i.
  int64_t ultimo_ms(int i) const;

 private:
  struct Conexion {
    int fd = -1;
    Bytes datos;
    std::vector<Bytes> unidades;
    Bytes resto;
    bool cerrada = false;
    bool respondida = false;
    std::atomic<bool> pausa{false};
    int64_t ultimo_ms = 0;
    std::thread hilo;
  };
  void acepta();
  void lee(Conexion* c);

  std::string ip_;
  int puerto_ = 0;
  int fd_ = -1;
  std::atomic<bool> fin_{false};
  std::atomic<bool> aceptando_{true};
  char cifrado_ = 'N';
  std::string sesion_ = "0000054321";
  std::string fecha_ = "250102";
  mutable std::mutex mtx_;
  mutable std::condition_variable cv_;
  std::vector<std::unique_ptr<Conexion>> conexiones_;
  std::thread aceptador_;
};

// ---- a local client application played by the test ----------------------------
class ClienteLocal {
 public:
  ClienteLocal() = default;
  ~ClienteLocal();
  bool conecta(int puerto, int ms = 5000);
  // Before conecta(): the client never reads, with a small receive buffer,
  // so that what the agent writes to it soon fills both socket buffers.
  void sin_lectura() { lee_ = false; }
  // Before conecta(): a small receive buffer (the client still reads), so
  // that a pause in reading soon reaches the agent's writes.
  void buffer_chico() { buffer_chico_ = true; }
  void envia(const Bytes& datos);
  // Stops reading (what the agent sends piles up in the socket buffers) /
  // reads on.
  void pausa_lectura(bool pausa) { pausa_ = pausa; }
  // Closes the connection (the agent sees the client leave).
  void cierra();
  // Shuts down the sending direction only; the client goes on reading.
  void cierra_escritura();
  // Shuts both directions but keeps the descriptor: a send on another
  // thread returns, and the descriptor cannot be reused under it.
  void corta();
  Bytes recibido() const;
  std::vector<Bytes> unidades() const;
  bool espera_bytes(size_t n, int ms) const;
  bool espera_unidades(size_t n, int ms) const;
  bool espera_cierre(int ms) const;
  bool cerrada() const;

 private:
  void lee();
  int fd_ = -1;
  bool lee_ = true;
  bool buffer_chico_ = false;
  mutable std::mutex mtx_;
  mutable std::condition_variable cv_;
  Bytes datos_;
  bool cerrada_ = false;
  std::atomic<bool> pausa_{false};
  std::atomic<bool> fin_{false};
  std::thread hilo_;
};

// A send on its own thread; when the test ends early the socket is shut so
// that a send the agent no longer reads cannot hold the test.
class EnvioEnHilo {
 public:
  EnvioEnHilo(std::function<void()> envia, std::function<void()> corta)
      : corta_(std::move(corta)), hilo_(std::move(envia)) {}
  ~EnvioEnHilo() {
    if (!hecho_) corta_();
    hilo_.join();
  }
  void termina() {
    hilo_.join();
    hilo_ = std::thread([] {});
    hecho_ = true;
  }

 private:
  std::function<void()> corta_;
  std::thread hilo_;
  bool hecho_ = false;
};

// User + system CPU time of process `pid` in clock ticks (-1 when unknown).
long tiempo_cpu_de(pid_t pid);

// Waits until `condicion` holds or `ms` passed.
bool espera(const std::function<bool()>& condicion, int ms);

}  // namespace relay_prueba
