// AjustesConexion - every setting the tasks of one configured connection use,
// read once from the configuration store after the defaults are in place
// (the main task builds one per connection and hands it to the connection's
// acceptor and listener watcher, which hand it to each session's tasks).
//
// Each key is read, clamped or defaulted here and nowhere else; a task sees
// only the typed value. Where two tasks apply different rules to one key
// (TMAX), each rule has its own field with the rule written beside it.
#pragma once

#include <string>

#include "agent/config/contadores.h"
#include "agent/config/horario.h"

class Configuracion;

// One key as the store holds it: its text and whether it exists.
struct ValorAjuste {
  std::string texto;  // "" when the key is missing
  bool presente = false;

  // The text as the store shows it ("0" for a missing key).
  const char* mostrado() const { return presente ? texto.c_str() : "0"; }
  // The number the text starts with (atoi), 0 for a missing key.
  int entero() const;
};

// The socket options applied to connected sockets (a local client, the host
// link): TCP_SNDBUF, TCP_RCVBUF, TCP_KEEPALIVE, TCP_NODELAY and the
// keep-alive times TCP_KEEPIDLE, TCP_KEEPINTVL, TCP_KEEPCNT.
struct OpcionesSocket {
  std::string seccion = "ZEVKOR";  // shown in the option lines
  ValorAjuste sndbuf, rcvbuf, keepalive, nodelay, keepidle, keepintvl, keepcnt;

  // The value of the option named `nombre` ("TCP_SNDBUF"...); null for a
  // name that is none of the above.
  const ValorAjuste* valor(const char* nombre) const;
};

// The fixed pauses of a session, in milliseconds. No configuration key sets
// them: the agent always runs with these values; only the in-process tests
// of the session core set them short.
struct EsperasSesion {
  // The local handler's destructor, when the handler had opened, before it
  // waits for the session writer's end.
  int cierre_handler_ms = 1000;
  // The record writer waits for the local handler's id in up to ten steps
  // of this length.
  int paso_id_ms = 1000;
  // A data block finds the host link down: the writer looks again after this.
  int host_caido_ms = 2000;
  // After the presentation the record writer gives the host's reply this
  // long to arrive before the next record.
  int tras_presentacion_ms = 1000;
  // The record local reader's pause at its end, before it reports its end
  // to the session writer (cut short when the handler stops it).
  int cierre_lector_ms = 3000;
};

struct AjustesConexion {
  // Reads the settings of connection `conexion` (1-based) from `seccion`.
  static AjustesConexion lee(Configuracion& cfg, const char* seccion, int conexion);

  std::string seccion = "ZEVKOR";
  int conexion = 1;
  // This connection's counters (the metrics endpoint's).
  ContadoresConexion& cuentas() const { return Contadores::instancia().conexion(conexion); }

  // MMAX: most bytes of an aggregated block; <= 0 (or not a number) -> 50000.
  int mmax = 50000;
  // TMAX, milliseconds a block of records gathers. Two rules, kept as the
  // tasks have always applied them:
  //  - the local reader and the local handler: negative -> 0 (0: a block
  //    leaves as soon as nothing more is at hand);
  //  - the host reader: <= 0 (or not a number) -> 100.
  int tmax_local = 0;
  int tmax_host = 100;
  // TIME_QUEUE: seconds a block may wait for room on a queue, as configured.
  int time_queue = 0;
  // TIMEOUT: seconds of a send or a read body, as configured (each user
  // keeps its own rule for a value <= 0).
  int timeout = 0;
  // ROL as configured ("MCAS", "MCNG", "NGMC"...; "0" when missing).
  std::string rol = "0";
  bool es_mcas() const { return rol == "MCAS"; }
  // TEST (the session writer's test mode), TRECONEXION (seconds between the
  // listener watcher's connectivity checks), DEBUG_COMM > 0 (the message
  // layer traces to the log).
  int test = 0;
  int treconexion = 0;
  bool debug_comm = false;
  // CLAVE_SESION_TEXTO as configured ("0" when missing): the host reader
  // takes the built-in text for "" or "0".
  std::string clave_sesion_texto = "0";
  // HOST_QUEUE_BUFFER_HIGH / HOST_QUEUE_BUFFER_LOW as configured: the water
  // marks of the session queues when HIGH > 0 (the rule is ajusta_marcas_cola).
  int cola_alta = 0;
  int cola_baja = 0;
  OpcionesSocket socket;
  // The local listener: IPSOURCE_1 and PORTSOURCE_n, as configured.
  std::string ip_local = "0";
  std::string puerto_local = "0";
  // The central host: IP_ZEV_1..3 and PORTTARGET_n, as configured.
  std::string ip_host[3] = {"0", "0", "0"};
  std::string puerto_host = "0";
  // The daily window (STARTTIME / ENDTIME).
  Horario horario;
  // Not a key: the program's version line, which the session writer shows
  // the host in its presentation (set by the main task, "" until then).
  std::string version;
  // Not a key: the instance root, the folder of the agent's identifier file
  // KOR.id (set by the main task: the folder the agent works in from its
  // start-up; "." until then).
  std::string raiz = ".";
  // The path of KOR.id under raiz.
  std::string ruta_kor_id() const { return raiz + "/KOR.id"; }
  // Not read from the store (see EsperasSesion).
  EsperasSesion esperas;
};
