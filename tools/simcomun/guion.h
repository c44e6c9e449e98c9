// Scripted units for the simulators. One line is one step: optionally
// "@<ms>" (wait before it), then either "cerrar" (close the session),
// "respuesta" (send the reply to message 0007) or units joined by "+" that
// go out in ONE write:
//   latido                    the heartbeat
//   registro <n> [texto]      an EBCDIC record of n bytes in all (5..10000);
//                             the text (ASCII, converted) or "H<seq>" padded
//                             with EBCDIC blanks
//   bloque1|bloque2|bloque3 <k> <n>   k such records in a block of that type
//                             (type 2 always enciphered, type 3 when the
//                             session enciphers)
//   hex <digits>              raw bytes
// Lines starting with "#" and blank lines are skipped.
#pragma once

#include <string>
#include <vector>

#include "tools/simcomun/codec_bloques.h"

struct Item_Guion {
  enum class Clase { latido, registro, bloque, hexa } clase = Clase::latido;
  int n = 0;                  // record size
  int k = 0;                  // records per block
  unsigned char tipo = 1;     // block type
  std::string texto;          // record text (ASCII)
  std::vector<unsigned char> bytes;
};

struct Paso_Guion {
  enum class Accion { enviar, cerrar, respuesta } accion = Accion::enviar;
  int espera_ms = 0;
  std::vector<Item_Guion> items;
};

// Parses one line. Returns 1 with `paso` filled, 0 for a line without a step
// (blank, comment, or only "@ms", which is added to `espera_pendiente`), -1
// with `error` set when malformed.
int lee_linea_guion(const std::string& linea, Paso_Guion& paso, int& espera_pendiente, std::string& error);

// Reads a whole script file. false with `error` ("line N: ...").
bool lee_guion(const std::string& archivo, std::vector<Paso_Guion>& pasos, std::string& error);

// Renders the units of a step. `secuencia` numbers default record texts.
// false when a block cannot be built (e.g. type 2 without a key).
bool genera_paso(const Paso_Guion& paso, Codec_Bloques& codec, bool cifra_sesion, int& secuencia,
                 std::vector<unsigned char>& salida);
