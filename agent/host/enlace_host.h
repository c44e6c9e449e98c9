// EnlaceHost - the TCP link of one host writer to the central host: the
// address rotation over IP_ZEV_1..3 (with the connection's PORTTARGET_n),
// the connect with the configured socket options, the shutdown, and the rule
// that keeps the socket handle alive while a host reader may still read it.
//
// Threads: the writer's thread connects, writes and shuts down; the host
// reader reads the same socket. cierra() shuts both directions at once (so a
// blocked read returns) but the handle is closed only once the reader has
// been stopped (reader_detenido), so the reader never reads a reused handle.
// conectado()/en_sesion() are read from any thread.
#pragma once

#include <ace/INET_Addr.h>
#include <ace/SOCK_Stream.h>
#include <ace/Thread_Mutex.h>

#include <atomic>
#include <mutex>
#include <string>

#include "agent/config/ajustes_conexion.h"
#include "agent/host/rasgos_writer.h"

namespace QOR {
class Com_TCP;
}

class EnlaceHost {
 public:
  // `nombre` is the owning writer's name buffer (read at each trace, so a
  // renamed writer traces under its new name); `ajustes` the connection's
  // settings (kept by the owner for the link's whole life).
  EnlaceHost(const char* nombre, const AjustesConexion& ajustes, const RasgosWriter& rasgos);
  ~EnlaceHost();
  EnlaceHost(const EnlaceHost&) = delete;
  EnlaceHost& operator=(const EnlaceHost&) = delete;

  // Takes the next address of the rotation (1 -> 2 -> 3 -> 1) and logs it.
  void elige_direccion();
  // Connects to the address elige_direccion() chose, sets the socket
  // options and hands the socket to `com`. 0 connected, -1 failed (logged).
  int abre(QOR::Com_TCP& com);
  // Shuts the socket down (closing it unless a reader still uses it) and
  // marks the link down and out of session.
  void cierra();
  // Closes a socket still open (the owner is going away).
  void cierra_socket();
  // Marks the link down without touching the socket.
  void sin_conexion() { marca_caido(); }

  // A host reader starts using the socket / has been stopped (the socket is
  // then closed if cierra() left it open).
  void reader_iniciado();
  void reader_detenido();

  bool conectado() const { return conectado_.load(); }
  // True while connected and in session (the local reader may send).
  bool en_sesion() const { return conectado_.load() && sesion_.load(); }
  void abre_sesion() { sesion_ = true; }

  ACE_SOCK_Stream* stream() { return &stream_; }
  ACE_HANDLE handle() const { return stream_.get_handle(); }
  // Port of the address last chosen.
  int puerto_remoto() const { return addr_.get_port_number(); }
  // Index (1..3) of the address of the last successful connect, 0 when none.
  int indice_ip_alcanzado() const { return indice_ip_ok_.load(); }
  // Index (1..3) the next connect tries first.
  void set_indice_ip(int indice) {
    if (indice >= 1 && indice <= 3) indice_ip_ = static_cast<short>(indice);
  }

 private:
  // Marks the link down (counted once per link that was up).
  void marca_caido();
  // "ADDRESS:PORT" of the address chosen last.
  std::string texto_direccion() const;
  // The journal's event for the link: `que` and the address it was established on.
  void anuncia(const char* que) const;
  mutable std::mutex mutex_anuncio_;  // the two below
  std::string host_anunciado_;
  int puerto_anunciado_ = 0;

  const char* nombre_;
  const AjustesConexion& ajustes_;
  const RasgosWriter& rasgos_;
  ACE_INET_Addr addr_;
  bool puerto_valido_ = false;  // set with addr_ by elige_direccion()
  ACE_SOCK_Stream stream_;
  ACE_Thread_Mutex lock_;          // the handle, reader_vivo_, cierre_pendiente_
  std::atomic<bool> conectado_{false};
  std::atomic<bool> sesion_{false};
  short indice_ip_ = 1;            // the next address to try
  short indice_ip_usado_ = 1;      // the address being tried
  std::atomic<int> indice_ip_ok_{0};
  bool reader_vivo_ = false;       // under lock_: a reader may still read the socket
  bool cierre_pendiente_ = false;  // under lock_: shut down, close after the reader
};
