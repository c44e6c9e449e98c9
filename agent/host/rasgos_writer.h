// RasgosWriter - what tells the record and the fixed-record host tasks
// apart in the steps the session writer shares with the listener watcher:
// the framing of the connection kind, the texts of the trace lines that
// differ and a few switches (HiloHost, EnlaceHost, VigiaEscucha,
// WriterSesion). What only the session writer does differently is its
// strategy (estrategia_writer.h). One constant per
// variant, both built by one function in rasgos_writer.cpp that sets each
// field once with the two values side by side, so every difference between
// the two can be read in one place.
#pragma once

#include "agent/proto/entramado.h"

struct RasgosWriter {
  // A trace line and its level.
  struct Linea {
    int nivel;
    const char* texto;  // null: no line
  };

  // How units are found in the connection's stream (and the socket mode
  // conectar() leaves for reading them).
  const Entramado* entramado;

  // ---- texts (every one takes the writer's name first) ----------------------
  const char* iniciar_error;     // the thread could not be started
  const char* conectar_error;    // connect failed: error text [, remote port]
  const char* desconectar_extra; // before "desconectar()=>FIN" (null: none)
  const char* detener_badalloc;  // hang-up of detener() not allocated
  const char* escucha_error;     // the local listener could not be opened (no name)
  const char* reader_badalloc;   // the host reader could not be allocated
  const char* reader_borrado;    // the host reader could not be started
  Linea decolar_antes;           // before each dequeue (%d: heartbeat interval)
  Linea decolar_antes_2;         // a second line before each dequeue
  Linea decolar_salida;          // after the dequeue returned (%d: its result)
  Linea decolar_fin;             // after a successful dequeue
  const char* datos;             // a data block was dequeued
  const char* datos_espera;      // host not connected yet (%d: seconds)
  const char* envio_error;       // a send failed (%d: remote port when used)
  const char* colgar;            // a hang-up was dequeued
  const char* error_lector;      // a reader error status was dequeued
  const char* desconocido;       // a block of any other kind was dequeued

  // ---- switches of the steps the writer shares with the listener watcher ------
  // The end of the daily window ends the process (the service manager
  // starts the agent again): conectar() checks the window and the stop
  // request (an out-of-window connect marks the agent out of its window and
  // disconnects), and desconectar() ends the process while the agent is out
  // of its window. False: conectar() refuses at once while the agent is out
  // of its window, and nothing ends the process.
  bool ventana_termina_proceso;
  // conectar() reads SO_RCVBUF/SO_SNDBUF back into the log.
  bool lee_buffers_socket;
  // Seconds of pause after the listener failed to open.
  int pausa_fallo_escucha_s;
  // Result of svc().
  int resultado_svc;
};

// The record tasks (WriterHost, VigiaEscucha) and the fixed-record tasks
// (WriterHostFix, VigiaEscuchaFix).
extern const RasgosWriter RASGOS_WRITER_REGISTRO;
extern const RasgosWriter RASGOS_WRITER_FIX;
