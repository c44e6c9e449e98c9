// Compresion_filtro - the common body of the codecs that are thin adapters
// over a compressor/decompressor pair of the crypto library. A fresh filter
// is built per call (no state kept between calls); its output goes to the
// codec's reusable scratch area and is handed over in the calling mode.
// Library errors (bad or truncated stream, checksum, memory) are caught and
// reported by the derived codec's `informa_error`.
#pragma once

#include <exception>

#include "libqor/codec/compresion_i.h"
#include "libqor/codec/salida_codec.h"

template <class Compresor, class Descompresor>
class Compresion_filtro : public Compresion_i {
 public:
  // (The one-buffer form is the pieces form with one piece.)
  int ida(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
          const uint32_t* longitudes, int cantidad, bool asignar) override {
    return filtra<Compresor>(true, salida, len_salida, piezas, longitudes, cantidad, asignar);
  }
  int vuelta(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada, uint32_t len_entrada,
             bool asignar) override {
    return filtra<Descompresor>(false, salida, len_salida, &entrada, &len_entrada, 1, asignar);
  }
  using Compresion_i::ida;

 protected:
  using Compresion_i::Compresion_i;
  // Writes the codec's error line to standard error.
  virtual void informa_error(bool comprimiendo, const std::exception& e) const = 0;

 private:
  template <class Filtro>
  int filtra(bool comprimiendo, unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
             const uint32_t* longitudes, int cantidad, bool asignar) {
    try {
      return filtra_y_entrega<Filtro>(trabajo_, piezas, longitudes, cantidad, salida, len_salida, asignar, -1);
    } catch (const std::exception& e) {
      informa_error(comprimiendo, e);
      return -1;
    }
  }

  Bufer_codec trabajo_;  // scratch output, reused across calls
};
