// Test records of the client simulator: each carries a sequence number and a
// send time, so echoed records can be checked for order and completeness and
// timed.
//
// Record (EBCDIC framing), `tamano` bytes in all (at least 28):
//   0-3 L | 4-7 market-agent code (EBCDIC) | 8-11 EBCDIC "SIMC" |
//   12-19 sequence (big-endian) | 20-27 send time, ns (big-endian) |
//   28.. filler derived from the sequence (letters, or pseudo-random bytes)
// FIX message, `tamano` bytes in all (at least 64):
//   8=FIX.4.4|9=g|35=D|49=SIMC|34=<seq>|52=<ns>|58=<filler>|10=ccc|
#pragma once

#include <cstddef>
#include <cstdint>

constexpr size_t MIN_REGISTRO_PRUEBA = 28;
constexpr size_t MIN_FIX_PRUEBA = 64;

// Writes one record at `p` (`tamano` bytes).
void escribe_registro_prueba(unsigned char* p, size_t tamano, const char agente[4], uint64_t secuencia,
                             uint64_t tiempo_ns, bool aleatorio);

// Reads a record: true when it is one of ours; `intacto` false when its
// filler does not match its sequence.
bool lee_registro_prueba(const unsigned char* p, size_t n, uint64_t& secuencia, uint64_t& tiempo_ns, bool aleatorio,
                         bool& intacto);

// FIX counterparts. escribe_fix_prueba returns false when `tamano` cannot be
// met (below the minimum or above 9993).
bool escribe_fix_prueba(unsigned char* p, size_t tamano, uint64_t secuencia, uint64_t tiempo_ns);
bool lee_fix_prueba(const unsigned char* p, size_t n, uint64_t& secuencia, uint64_t& tiempo_ns, bool& intacto);
