// Compresion_nula - code '0': the result is the input bytes unchanged.
#pragma once

#include "libqor/codec/compresion_i.h"

class Compresion_nula : public Compresion_i {
 public:
  Compresion_nula();

  // When `salida` already equals `entrada`, only the length is set.
  int comprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                uint32_t len_entrada, bool asignar) override;
  // Joins the pieces; with cantidad 0 the result is empty (an empty array is
  // still allocated in asignar mode).
  int comprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
                const uint32_t* longitudes, int cantidad, bool asignar) override;
  // The same copy as the one-buffer comprimir.
  int descomprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                   uint32_t len_entrada, bool asignar) override;
};
