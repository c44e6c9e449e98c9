// Cifrado_nulo - code '0' ("Cifrado NULA"): copies the input; no key slots.
#pragma once

#include "libqor/codec/cifrado_i.h"
#include "libqor/codec/compresion_nula.h"

class Cifrado_nulo : public Cifrado_i {
 public:
  Cifrado_nulo();

  int encriptar(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                uint32_t len_entrada, bool asignar) override;
  // Joins the pieces; a sum above the capacity gives -1.
  int encriptar(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
                const uint32_t* longitudes, int cantidad, bool asignar) override;
  int desencriptar(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                   uint32_t len_entrada, bool asignar) override;
  // Key operations do nothing; requiere_clave is always false.
  int generar_clave() override { return 0; }

 private:
  Compresion_nula copia_;  // the copies are those of the null compression
};
