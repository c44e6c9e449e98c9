// Contadores - what the agent has going, for the one-line status the service
// manager shows an operator (host links up, local clients connected, units
// taken from local clients for the host) and, per configured connection, the
// counters the metrics endpoint shows (ContadoresConexion).
//
// Bumped where those events happen, read from any thread. The relaying
// threads touch only relaxed atomics here: no lock, no allocation; only the
// last error's text (written on error paths) is kept under a mutex.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>

// Relaxed increment of one counter: the one line a relaying thread runs.
inline void suma(std::atomic<uint64_t>& c, uint64_t n = 1) { c.fetch_add(n, std::memory_order_relaxed); }

// One configured connection's counters. "al_host": from the local clients to
// the central host; "del_host": the other way.
struct ContadoresConexion {
  using Cuenta = std::atomic<uint64_t>;

  // Records (data units, heartbeats not counted) taken from the local clients
  // for the host, and taken from the host for the local clients.
  Cuenta registros_al_host{0}, registros_del_host{0};
  // Bytes written to and read from the host link.
  Cuenta bytes_al_host{0}, bytes_del_host{0};
  // Blocks of records sent to the host (aggregated) and received from it.
  Cuenta bloques_al_host{0}, bloques_del_host{0};
  // The blocks' bytes before and after compression: for the host, plain in
  // and compressed out; from the host, compressed in and expanded out.
  Cuenta bytes_planos_al_host{0}, bytes_comprimidos_al_host{0};
  Cuenta bytes_comprimidos_del_host{0}, bytes_planos_del_host{0};
  // Heartbeats sent to the host and received from it.
  Cuenta latidos_al_host{0}, latidos_del_host{0};
  // Host links established, and those made to another address than the
  // link before (a change over to IP_ZEV_2 or IP_ZEV_3, or back).
  Cuenta conexiones_host{0}, cambios_direccion_host{0};
  // The host address of the last link (1..3: IP_ZEV_n, 0: none yet), and
  // the host links up (the listener watcher's and the sessions').
  std::atomic<int> direccion_en_uso{0};
  std::atomic<int> enlace_arriba{0};
  // Local client sessions opened and closed.
  Cuenta sesiones_abiertas{0}, sesiones_cerradas{0};
  // Blocks left waiting for the session writer after its last take.
  std::atomic<int64_t> cola_al_host{0};

  // A block of records: its plain and compressed sizes.
  void bloque_al_host(uint64_t plano, uint64_t comprimido) {
    suma(bloques_al_host);
    suma(bytes_planos_al_host, plano);
    suma(bytes_comprimidos_al_host, comprimido);
  }
  void bloque_del_host(uint64_t comprimido, uint64_t plano) {
    suma(bloques_del_host);
    suma(bytes_comprimidos_del_host, comprimido);
    suma(bytes_planos_del_host, plano);
  }

  // The last error: its text and when (seconds since the epoch). Error paths only.
  void anota_error(const std::string& texto);
  // The text and time of the last error ("" and 0 when none).
  std::string ultimo_error(int64_t& segundos) const;

  // Records the host link up at address n (1..3): counts the connect, and a
  // change of address when the link before was on another one.
  void enlace_establecido(int direccion);
  void enlace_perdido() { enlace_arriba.fetch_sub(1, std::memory_order_relaxed); }

 private:
  mutable std::mutex mutex_error_;
  std::string texto_error_;
  int64_t hora_error_ = 0;
  int ultima_direccion_ = 0;  // under mutex_error_: links are not a hot path
};

class Contadores {
 public:
  // Connections 1..kMaxConexiones have their own counters; any other number
  // shares slot 0.
  static constexpr int kMaxConexiones = 64;

  static Contadores& instancia();

  void enlace_arriba() { enlaces_.fetch_add(1, std::memory_order_relaxed); }
  void enlace_abajo() { enlaces_.fetch_sub(1, std::memory_order_relaxed); }
  void cliente_conectado() { clientes_.fetch_add(1, std::memory_order_relaxed); }
  void cliente_desconectado() { clientes_.fetch_sub(1, std::memory_order_relaxed); }
  // `cuantos` records of connection n taken from a local client for the host.
  void registros_reenviados(int n, uint64_t cuantos) {
    registros_.fetch_add(cuantos, std::memory_order_relaxed);
    conexion(n).registros_al_host.fetch_add(cuantos, std::memory_order_relaxed);
  }

  // "Enlaces con el host: N, clientes locales: N, registros: N"; while the
  // main task waits for the daily window, "Fuera del horario, esperando
  // hasta HH:MM" instead.
  std::string texto() const;

  // The main task waits for the window that opens at `desde` (seconds since
  // midnight); -1: it does not wait.
  void esperando_horario(int desde) { espera_hasta_.store(desde, std::memory_order_relaxed); }

  // The counters of connection n (1-based).
  ContadoresConexion& conexion(int n) { return conexiones_[n >= 1 && n <= kMaxConexiones ? n : 0]; }

 private:
  std::atomic<int> enlaces_{0};
  std::atomic<int> clientes_{0};
  std::atomic<unsigned long long> registros_{0};
  std::atomic<int> espera_hasta_{-1};
  ContadoresConexion conexiones_[kMaxConexiones + 1];
};

// The records one pass over a read buffer takes for the host, added to the
// counters before what holds them is sent, and when the pass ends (on every
// way out of it). An atomic add per record would cost a locked instruction
// on a cache line the sending thread also writes, for every record of a
// stream of millions a second.
class CuentaRegistros {
 public:
  explicit CuentaRegistros(int conexion) : conexion_(conexion) {}
  ~CuentaRegistros() { anota(); }
  CuentaRegistros(const CuentaRegistros&) = delete;
  CuentaRegistros& operator=(const CuentaRegistros&) = delete;

  void uno() { ++n_; }
  // Adds what was counted so far.
  void anota() {
    if (n_ == 0) return;
    Contadores::instancia().registros_reenviados(conexion_, n_);
    n_ = 0;
  }

 private:
  int conexion_;
  uint64_t n_ = 0;
};
