// Codec_copia - a codec of either family whose every operation copies the
// input unchanged (the null compression and the null cipher).
//  - one buffer: when `salida` already equals `entrada` (non-allocating mode)
//    only the length is set, the capacity rule still holds;
//  - pieces: they are joined; with cantidad 0 the result is empty (an empty
//    array is still allocated in asignar mode).
// Any failure (capacity, memory) is -1.
#pragma once

#include <cstdint>
#include <utility>

int copia_codec(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada, uint32_t len_entrada,
                bool asignar);
int junta_codec(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
                const uint32_t* longitudes, int cantidad, bool asignar);

template <class Familia>
class Codec_copia : public Familia {
 public:
  int ida(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada, uint32_t len_entrada,
          bool asignar) override {
    return copia_codec(salida, len_salida, entrada, len_entrada, asignar);
  }
  int ida(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
          const uint32_t* longitudes, int cantidad, bool asignar) override {
    return junta_codec(salida, len_salida, piezas, longitudes, cantidad, asignar);
  }
  int vuelta(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada, uint32_t len_entrada,
             bool asignar) override {
    return copia_codec(salida, len_salida, entrada, len_entrada, asignar);
  }

 protected:
  // The arguments of the family's constructor (code, name, ...).
  template <class... Args>
  explicit Codec_copia(Args&&... args) : Familia(std::forward<Args>(args)...) {}
};
