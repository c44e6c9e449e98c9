// Opciones_Cliente - the command line of the client simulator.
#pragma once

#include <string>

struct Opciones_Cliente {
  std::string host = "127.0.0.1";  // --host
  int puerto = 0;                  // --port (required)
  std::string agente = "AB12";     // --agent: market-agent code, bytes 4-7 of every record
  long cantidad = 10;              // --count
  size_t tamano = 100;             // --size: bytes per record / FIX message
  double tasa = 0;                 // --rate: records per second (0 = as fast as possible)
  std::string archivo;             // --file: one record per line (its text)
  bool fix = false;                // --fix
  bool aleatorio = false;          // --random: incompressible filler
  int latido_cada = 0;             // --heartbeat-every K records
  bool presentar = false;          // --present: send the presentation 0007 first, like the agent
  std::string version = "clientsim 1.0";  // --version-line (presentation)
  std::string agente_id = "0000000000";  // --agent-id (presentation)
  int por_bloque = 0;              // --blocks K: send K records per block
  std::string fecha;               // --date YYMMDD: the reply's date, to derive the key
  std::string texto_clave;         // --key-text, else $CLIENTSIM_KEY_TEXT, else the default
  bool cifrado = false;            // --cipher S: type-3 blocks arrive enciphered
  long esperados = -1;             // --expect N (default: --count, 0 with --file)
  int espera_ms = 5000;            // --wait-ms: longest wait for the echoes after sending
  std::string archivo_stats;       // --stats-file
  bool detalle = false;            // -v
};

bool lee_opciones(int argc, char** argv, Opciones_Cliente& o, std::string& error);

extern const char* const USO_CLIENTSIM;
