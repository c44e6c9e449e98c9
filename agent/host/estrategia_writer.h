// EstrategiaWriter - what the session writer (WriterSesion) does differently
// for a record connection (EstrategiaRegistro, estrategia_registro.h) and for
// a fixed-record one (EstrategiaFix, estrategia_fix.h). The writer holds one
// and runs the same steps for both; the strategy gives the values those
// steps read and the few steps that are code of their own.
#pragma once

#include <cstddef>

#include "agent/host/rasgos_writer.h"

class ACE_SOCK_Stream;
class PresentacionHost;
class ReaderHostBase;
class VentanaHost;
class interface_conexion;
class interface_msg_queue;
struct AjustesConexion;

class EstrategiaWriter {
 public:
  // The heartbeat: `mensaje` (`longitud` bytes) is sent after `cada_s`
  // seconds without traffic to the host (0: never).
  struct Latido {
    int cada_s;
    const void* mensaje;
    size_t longitud;
  };

  // How the writer opens a session once it is connected.
  struct Apertura {
    // One client at a time: the connection's listener takes no further
    // client while this session is up.
    bool suspende_escucha;
    // Wait (ten steps of paso_id_ms at most) for the local handler's id; a
    // session without it ends.
    bool espera_id;
    // A host reader that cannot be started ends the writer (true) or the
    // writer connects again at once (false).
    bool sale_si_falla_reader;
    // The wait for the host reader to be ready: up to three traced 300-ms
    // attempts (true) or one untraced wait of a second at most (false).
    bool reader_con_intentos;
  };

  virtual ~EstrategiaWriter() = default;
  EstrategiaWriter(const EstrategiaWriter&) = delete;
  EstrategiaWriter& operator=(const EstrategiaWriter&) = delete;

  // The name of the writer's traces (its local connection id follows it).
  const char* const clase;
  // The trace texts and the switches of the steps shared with the
  // connection's listener watcher.
  const RasgosWriter& rasgos;
  const Apertura apertura;

  virtual Latido latido(const AjustesConexion& ajustes) const = 0;
  // What the session's first data block is turned into: null when data
  // blocks go to the host unchanged from the first one.
  virtual PresentacionHost* presentacion() = 0;
  // The host reader started on the session's socket (null on memory
  // exhaustion): it fills `local_writer`'s queue and reports to `writer`.
  virtual ReaderHostBase* crea_reader(ACE_SOCK_Stream* stream, const AjustesConexion& ajustes,
                                      interface_msg_queue* local_writer, interface_conexion* writer) = 0;
  // On every pass of the writer's loop: the daily window.
  virtual void revisa_ventana(VentanaHost& ventana) = 0;
  // Just before each send of data blocks.
  virtual void antes_de_enviar(const AjustesConexion& ajustes) = 0;

 protected:
  EstrategiaWriter(const char* clase_, const RasgosWriter& rasgos_, const Apertura& apertura_)
      : clase(clase_), rasgos(rasgos_), apertura(apertura_) {}
};
