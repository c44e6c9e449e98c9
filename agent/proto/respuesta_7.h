// Message 0007 on the host link: the agent's presentation and the host's
// reply, and the session key both ends derive from the reply's date.
//
// Reply (EBCDIC, 43 bytes as the host simulator builds it; the agent relies
// only on bytes 10-15, 27-30, 31-40 and 41):
//   0-3 L = 42 | 4-7 market-agent code | 8-9 "00" | 10-21 yymmddhhmmss |
//   22-30 "000000007" | 31-40 session number | 41 "S"/"N" | 42 "."
#pragma once

#include <cstddef>
#include <string>

constexpr size_t LONGITUD_RESPUESTA_7 = 43;
constexpr size_t LONGITUD_CLAVE_SESION = 32;
// Default of the fixed text of the key derivation (a setting, never logged).
constexpr const char* TEXTO_CLAVE_DEFECTO = "PQDNBWHRJ";

// True when more than 31 bytes are at p and bytes 27-30 are EBCDIC "0007"
// (the presentation carries the same number there).
bool es_mensaje_7(const unsigned char* p, size_t n);

// Presentation (ASCII "0000%4s00%12s000000007SST;%s;%s;" plus ".", all in
// EBCDIC; bytes 0-3 the length without the full stop):
//   4-7 market-agent code | 10-21 yymmddhhmmss | 22-30 "000000007" |
//   31-33 "SST" | ";" version line ";" agent id (10) ";" "."
// Builds it into `salida`; returns the bytes written (length + 1), or -1
// when it does not fit `capacidad` or four length digits.
int construye_presentacion(unsigned char* salida, size_t capacidad, const char mercado[4],
                           const char fecha_hora[12], const char* version, const char agente_id[10]);

struct Presentacion {
  char mercado[5] = {};
  char fecha_hora[13] = {};
  std::string version;
  char agente_id[11] = {};
};

// Reads a presentation of `n` bytes (the whole unit); false when it is not
// one (too short, no 0007, or not ending in ";<10 characters>;.").
bool lee_presentacion(const unsigned char* p, size_t n, Presentacion& r);

// Fields of a reply, in ASCII.
struct Respuesta7 {
  char fecha[7] = {};    // yymmdd
  char sesion[11] = {};  // session number
  char cifrado = 'N';    // 'S': the host sends enciphered blocks
};

// Reads the fields of a reply; p holds at least 42 bytes.
void lee_respuesta_7(const unsigned char* p, Respuesta7& r);

// Builds a reply into `salida` (43 bytes). `mercado` 4 characters,
// `fecha_hora` 12 (yymmddhhmmss), `sesion` 10, all ASCII.
void construye_respuesta_7(unsigned char salida[LONGITUD_RESPUESTA_7], const char mercado[4],
                           const char fecha_hora[12], const char sesion[10], char cifrado);

// The session key: MD5 of the 16 zeroed bytes holding "<texto_fijo><fecha>"
// (cut to 15 characters), the 16-byte digest written twice.
void deriva_clave_sesion(const char* texto_fijo, const char fecha[6], unsigned char clave[LONGITUD_CLAVE_SESION]);
