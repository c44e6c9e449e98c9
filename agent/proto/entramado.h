// Entramado - how the units of one connection kind are found in the byte
// stream, for the classes that serve both kinds: a length prefix of four
// EBCDIC digits (record connections) or the FIX header's BodyLength
// (fixed-record connections). Each kind is one constant; the classes that
// take it read its fields, so nothing here is a virtual call, and the only
// function it carries runs once per data block, never per byte.
#pragma once

#include <cstddef>

struct Entramado {
  // A line and its level (texto null: no line).
  struct Linea {
    int nivel;
    const char* texto;
  };

  // Units are read one at a time (header, then body) with a time limit on
  // each read: the socket stays in non-blocking mode, so ACE's timed I/O
  // does not switch the mode twice per call. False: a blocking socket read
  // in large pieces.
  bool socket_no_bloqueante;
  // Number of whole units laid back to back in [p, p + n); trailing bytes
  // that make no whole unit count as one more.
  int (*cuenta_unidades)(const unsigned char* p, size_t n);

  // ---- local connection handler: plain units written unchanged -------------
  // One line per plain unit written (%s: the handler's name).
  Linea unidad_plana;
  // A gathered write of plain units failed (%s name, %d handle, %d and %d
  // the error, then the local port when the text has a fourth number).
  const char* error_envio_planas;
};

// Record connections and fixed-record (FIX) connections.
extern const Entramado ENTRAMADO_REGISTRO;
extern const Entramado ENTRAMADO_FIX;
