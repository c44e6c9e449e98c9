// Cifrado_i - the interface of the ciphers named by a one-character code
// ('0' none, '1' "DES-3", '2' RSA, '3' AES).
//
// Calling modes (asignar) and ownership of results: codec_i.h. Return codes:
//    0 success
//   -1 operation not supported (pieces form of "DES-3" and RSA), capacity
//      exceeded in the null cipher's pieces form, or empty RSA input
//   -2 output area too small (non-allocating mode)
//   -3 no key in the slot the operation needs
//   -4 error raised by the library in RSA
//   -5 error raised by the library in "DES-3" or AES
//
// Keys live in numbered slots owned by the cipher (wiped when released).
// Key bytes are secrets: never write them to a log or to standard error.
#pragma once

#include <cryptopp/secblock.h>

#include <cstdint>
#include <vector>

#include "libqor/codec/codec_i.h"

class Cifrado_i : public Codec_i {
 public:
  int encriptar(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada, uint32_t len_entrada,
                bool asignar) { return ida(salida, len_salida, entrada, len_entrada, asignar); }
  // The concatenation of the pieces, in order, as one input.
  int encriptar(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
                const uint32_t* longitudes, int cantidad, bool asignar) {
    return ida(salida, len_salida, piezas, longitudes, cantidad, asignar);
  }
  int desencriptar(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                   uint32_t len_entrada, bool asignar) { return vuelta(salida, len_salida, entrada, len_entrada, asignar); }
  // texto_error: "OK" for 0, "ERROR" otherwise (RSA has its own table).
  // Replaces the key in `slot` with a copy of the bytes. 0, or -1 for a slot
  // the cipher does not have.
  virtual int set_clave(const unsigned char* clave, uint32_t longitud, int slot);
  // Makes a fresh key for the cipher and stores it. 0 or -1.
  virtual int generar_clave();
  // The key bytes in `slot` (borrowed; null when empty or no such slot).
  virtual const unsigned char* get_clave(int slot) const;
  // Their length (0 when empty or no such slot).
  virtual uint32_t get_longitud_clave(int slot) const;
  // True when the slot exists and is empty.
  virtual bool requiere_clave(int slot) const;

 protected:
  Cifrado_i(char codigo_, const char* nombre_, int slots) : Codec_i(codigo_, nombre_), claves_(slots) {}
  // Slot contents, for the derived ciphers.
  const CryptoPP::SecByteBlock& clave(int slot) const { return claves_[slot]; }

 private:
  std::vector<CryptoPP::SecByteBlock> claves_;
};
