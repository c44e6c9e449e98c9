// SesionesObservadas - the local client sessions of one connection as the
// counters and the journal see them: each opened session is counted and
// announced, and when it goes, its records each way (the connection's
// records while it lived: a record connection serves one client at a time)
// are announced with the close. Called by the acceptor when a session opens
// and when it is gone; not on the relaying path.
#pragma once

#include <cstdint>
#include <map>
#include <mutex>

class SesionesObservadas {
 public:
  explicit SesionesObservadas(int conexion) : conexion_(conexion) {}

  // Session `s` has started on local port `puerto`.
  void abierta(const void* s, int puerto);
  // Session `s` is gone (nothing for a session that never opened).
  void cerrada(const void* s);
  // "Escuchando clientes locales en el puerto P" at info.
  void escuchando(int puerto) const;

 private:
  struct Inicio {
    uint64_t al_host, del_host;
    int puerto;
  };
  const int conexion_;
  std::mutex mutex_;
  std::map<const void*, Inicio> vivas_;
};
