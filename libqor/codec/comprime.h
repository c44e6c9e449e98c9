// Comprime - the front that finds a compression codec by its code.
//
// Two ways to use it:
//  - the allocating calls `comprimir`/`descomprimir` return a new array that
//    the caller owns (release with delete[]), or null on failure;
//  - the non-allocating calls `comprimir_en`/`descomprimir_en` write into a
//    buffer of the caller and allocate nothing for the result: use them on
//    hot paths with one output buffer reused for every block.
//
// Compress and encipher one block (code '1' then cipher '3', see cifra.h),
// reusing two buffers `z` and `c` of the caller:
//     Compresion_Pool cp;  Cifrado_Pool kp;
//     kp.cifra.obtener('3')->set_clave(key, 32, 0);            // once
//     uint32_t zlen = sizeof z;
//     if (cp.comprime.comprimir_en(rec, n, z, zlen, '1') != 0) ...fail;
//     uint32_t clen = sizeof c;                                 // >= Cifra::longitud_cifrada(zlen)
//     if (kp.cifra.cifrar_en(z, zlen, c, clen, '3') != 0) ...fail;
//     // send c[0..clen)
// And reverse it:
//     uint32_t zlen = sizeof z;
//     if (kp.cifra.descifrar_en(c, clen, z, zlen, '3') != 0) ...fail;
//     uint32_t rlen = sizeof r;                                 // e.g. MMAX
//     if (cp.comprime.descomprimir_en(z, zlen, r, rlen, '1') != 0) ...fail;
//
// One front belongs to one owner thread; no locks.
#pragma once

#include <cstdint>
#include <map>

#include "libqor/codec/compresion_i.h"

namespace QOR { class qorLog; }

class Comprime {
 public:
  // Optional log; when set, trace lines are written at level 55.
  QOR::qorLog* log = nullptr;
  // Registered codecs by code (not owned).
  std::map<char, Compresion_i*> codecs;

  Comprime() = default;
  virtual ~Comprime() = default;
  Comprime(const Comprime&) = delete;
  Comprime& operator=(const Comprime&) = delete;

  // Attaches or detaches the log ("LOGGING ON..." / "LOGGING OFF..." at 99).
  void set_log(QOR::qorLog* nuevo);

  // 0, or -1 (map unchanged) when a codec with the same code is registered.
  int registrar(Compresion_i* codec);
  // The codec registered under `codigo`, or null.
  Compresion_i* obtener(char codigo) const;

  // Allocating calls. Result: a new array (caller owns it, delete[]) and
  // `longitud` set to its length. Unregistered code: null, `longitud`
  // unchanged. Codec failure: null and `longitud` 0.
  unsigned char* comprimir(const unsigned char* entrada, uint32_t& longitud, char codigo);
  unsigned char* comprimir(const unsigned char* const* piezas, const uint32_t* longitudes, int cantidad,
                           uint32_t& longitud, char codigo);
  unsigned char* descomprimir(const unsigned char* entrada, uint32_t& longitud, char codigo);

  // Non-allocating calls: `salida` has room for `len_salida` bytes on entry;
  // on success `len_salida` is the result length. Returns 0, the codec's code
  // on failure (-1), or -1 for an unregistered code.
  int comprimir_en(const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida,
                   uint32_t& len_salida, char codigo);
  int descomprimir_en(const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida,
                      uint32_t& len_salida, char codigo);

  // A capacity that always holds the compressed form of n bytes (any code).
  static uint32_t cota_compresion(uint32_t n) { return n + n / 8 + 64; }
};
