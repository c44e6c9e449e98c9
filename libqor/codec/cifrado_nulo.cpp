#include "libqor/codec/cifrado_nulo.h"

Cifrado_nulo::Cifrado_nulo() : Cifrado_i('0', "Cifrado NULA", 0) {}

int Cifrado_nulo::encriptar(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                            uint32_t len_entrada, bool asignar) {
  return copia_.comprimir(salida, len_salida, entrada, len_entrada, asignar);
}

int Cifrado_nulo::encriptar(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
                            const uint32_t* longitudes, int cantidad, bool asignar) {
  return copia_.comprimir(salida, len_salida, piezas, longitudes, cantidad, asignar);
}

int Cifrado_nulo::desencriptar(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                               uint32_t len_entrada, bool asignar) {
  return copia_.comprimir(salida, len_salida, entrada, len_entrada, asignar);
}
