// Opciones_Host - the command line of the host simulator.
#pragma once

#include <string>
#include <vector>

struct Opciones_Host {
  enum class Eco { ninguno, registro, bloque1, bloque3 };

  std::vector<int> puertos;            // --port (repeatable; 0 = ephemeral)
  std::string direccion = "127.0.0.1"; // --bind
  bool fix = false;                    // --fix: FIX units, echoed unchanged
  Eco eco = Eco::registro;             // --echo none|record|block1|block3
  std::string fecha;                   // --date yymmdd of the reply (default today)
  long long sesion_inicial = 1;        // --session: first session number
  char cifrado = 'N';                  // --cipher S|N
  std::string texto_clave;             // --key-text, else $HOSTSIM_KEY_TEXT, else the default
  bool responder = true;               // --no-reply: do not answer 0007
  int latido_ms = 0;                   // --heartbeat-ms: heartbeat period per session
  std::string guion;                   // --script FILE: steps played after the reply
  long cerrar_tras = 0;                // --close-after N data units
  bool una_vez = false;                // --once: exit after the first session with data ends
  int salir_tras_ms = 0;               // --exit-after-ms
  std::string archivo_stats;           // --stats-file
  bool detalle = false;                // -v
};

// Parses argv; false with a message in `error` (the usage is printed by main).
bool lee_opciones(int argc, char** argv, Opciones_Host& o, std::string& error);

extern const char* const USO_HOSTSIM;
