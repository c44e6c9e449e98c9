// Cifra - the front that finds a cipher by its code. Mirrors Comprime
// (comprime.h), which also shows how to compress+encipher one block and how
// to reverse it with reused buffers.
//
// The allocating calls `cifrar`/`descifrar` return a new array owned by the
// caller (delete[]) or null; on a cipher failure they also write
// "Cifra::cifra()=>%d" / "Cifra::descifra()=>%d" to standard error. The
// non-allocating calls `cifrar_en`/`descifrar_en` write into the caller's
// buffer and return the cipher's code (see cifrado_i.h).
// Keys are set on the cipher itself: obtener('3')->set_clave(key, 32, 0).
#pragma once

#include <cstdint>
#include <map>

#include "libqor/codec/cifrado_i.h"

namespace QOR { class qorLog; }

class Cifra {
 public:
  // Optional log; trace lines at level 55. Key bytes are never logged.
  QOR::qorLog* log = nullptr;
  // Registered ciphers by code (not owned).
  std::map<char, Cifrado_i*> codecs;

  Cifra() = default;
  virtual ~Cifra() = default;
  Cifra(const Cifra&) = delete;
  Cifra& operator=(const Cifra&) = delete;

  // Attaches or detaches the log ("LOGGING ON..." / "LOGGING OFF..." at 99).
  void set_log(QOR::qorLog* nuevo);

  // 0, or -1 (map unchanged) for a code already registered.
  int registrar(Cifrado_i* cifrado);
  Cifrado_i* obtener(char codigo) const;

  // Unregistered code: null, `longitud` unchanged. Failure: null, `longitud`
  // 0 (the keys stay as they were).
  unsigned char* cifrar(const unsigned char* entrada, uint32_t& longitud, char codigo);
  unsigned char* cifrar(const unsigned char* const* piezas, const uint32_t* longitudes, int cantidad,
                        uint32_t& longitud, char codigo);
  unsigned char* descifrar(const unsigned char* entrada, uint32_t& longitud, char codigo);

  // Non-allocating calls: 0, the cipher's code, or -1 for an unregistered code.
  int cifrar_en(const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida,
                uint32_t& len_salida, char codigo);
  int descifrar_en(const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida,
                   uint32_t& len_salida, char codigo);
};
