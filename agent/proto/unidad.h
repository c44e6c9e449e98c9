// Units of the local and host links and the one rule that measures them.
//
// Record:    bytes 0-3 L (four EBCDIC digits), L + 1 bytes in all; byte 4 is
//            never 1, 2 or 3.
// Block:     bytes 0-3 T (four EBCDIC digits), the total length; byte 4 the
//            block type (1 compressed, 2 compressed and enciphered, 3 like 1
//            on reception); then the payload.
// Heartbeat: EBCDIC "0001" followed by 0x09, exactly five bytes.
// First message of a local connection: a 10-byte record, EBCDIC of
//            "0009" "0" <four-character agent id> ".".
// FIX message (fixed-record connections): a 20-byte header from which the
//            total length follows (longitud_fix), 20..9993 bytes.
//
// Every task and both simulators walk byte streams with these functions, so
// a heartbeat is recognised at any unit boundary, also when it arrives
// together with data.
#pragma once

#include <cstddef>

// Four length digits plus byte 4: what is needed to measure a unit.
constexpr size_t PREFIJO_UNIDAD = 5;
constexpr size_t LONGITUD_LATIDO = 5;
// Largest unit four digits can describe (a record with L = 9999).
constexpr size_t MAX_UNIDAD = 10000;
// Largest block total four digits can hold.
constexpr int MAX_BLOQUE = 9999;
// Length of the first message of a local connection.
constexpr size_t LONGITUD_PRIMER_MENSAJE = 10;

// FIX framing: header size and the valid range of a unit's total length.
constexpr size_t CABECERA_FIX = 20;
constexpr int MIN_UNIDAD_FIX = 20;
constexpr int MAX_UNIDAD_FIX = 9993;

// The heartbeat bytes: 0xF0 0xF0 0xF0 0xF1 0x09.
extern const unsigned char LATIDO[LONGITUD_LATIDO];

enum class ClaseUnidad { registro, bloque, latido };

// What was found at the start of a byte range.
struct Unidad {
  ClaseUnidad clase = ClaseUnidad::registro;
  size_t longitud = 0;          // total bytes of the unit
  unsigned char tipo_bloque = 0;  // byte 4 of a block (1, 2 or 3), else 0
};

// Results of the measuring functions besides a length.
constexpr int UNIDAD_INCOMPLETA = 0;  // more bytes are needed
constexpr int UNIDAD_INVALIDA = -1;   // the bytes cannot start a unit

// The value of four length digits as the agent reads them: converted from
// EBCDIC to ASCII, then read by the numeric field conversion. EBCDIC digits
// give their value; ASCII digits in that place do not.
int valor_digitos(const unsigned char* p);

// True when the five bytes at p are a heartbeat (needs 5 bytes).
bool es_latido(const unsigned char* p);

// Measures the unit that starts at p, with n bytes available.
// Returns its total length (> 0, possibly more than n: the unit is not
// complete yet), UNIDAD_INCOMPLETA when fewer than 5 bytes are available, or
// UNIDAD_INVALIDA when the length is impossible (a record shorter than 5
// bytes, a block shorter than its 5-byte prefix). `u` is filled when the
// result is > 0.
int mide_unidad(const unsigned char* p, size_t n, Unidad& u);

// As mide_unidad, but UNIDAD_INCOMPLETA also when the unit is longer than n.
// A result > 0 means the whole unit is at p.
int siguiente_unidad(const unsigned char* p, size_t n, Unidad& u);

// Writes L as four EBCDIC digits at p ("%4.4d"); 0 <= valor <= 9999, else -1.
int escribe_digitos(unsigned char* p, int valor);

// Writes a block prefix: total length (5..9999) and type. -1 when the total
// does not fit four digits.
int escribe_prefijo_bloque(unsigned char* p, int total, unsigned char tipo);

// Builds the 10-byte first message for a four-character agent id (ASCII).
void construye_primer_mensaje(unsigned char salida[LONGITUD_PRIMER_MENSAJE], const char agente[4]);

// Total length of a fixed-record unit from its 20-byte header; `es_bloque`
// receives (byte 4 == 1).
//  - block (byte 4 == 1): the number in bytes 0-3 (ASCII or EBCDIC digits);
//  - otherwise: from byte 10, the text up to the first SOH is cut at "="; the
//    part after it gives g (its first four characters as a number) and n (its
//    length); the total is g + n + 20.
// Returns UNIDAD_INVALIDA when the header holds no SOH ending that field (the
// rule never looks past the 20 header bytes) or no "=" in it. The result is
// not range-checked: see fix_valida().
int longitud_fix(const unsigned char cabecera[CABECERA_FIX], bool* es_bloque);

// True when a total length lies within 20..9993.
inline bool fix_valida(int total) { return total >= MIN_UNIDAD_FIX && total <= MAX_UNIDAD_FIX; }

// Fixed-record counterpart of siguiente_unidad: the total length when the
// whole unit is at p, UNIDAD_INCOMPLETA when more bytes are needed,
// UNIDAD_INVALIDA when the header gives no valid length.
int siguiente_unidad_fix(const unsigned char* p, size_t n, bool* es_bloque);

// True when the n bytes at p, as the local handlers receive them, are a
// block of records (byte 4 is 1, 2 or 3), which they expand; anything else
// is plain and written as it is. Both connection kinds use this rule.
inline bool es_bloque_de_registros(const unsigned char* p, size_t n) {
  return n > PREFIJO_UNIDAD && (p[4] == 1 || p[4] == 2 || p[4] == 3);
}

// Number of whole fixed-record units laid back to back in [p, p + n); bytes
// that do not make a whole valid unit at the end count as one more.
int cuenta_unidades_fix(const unsigned char* p, size_t n);
