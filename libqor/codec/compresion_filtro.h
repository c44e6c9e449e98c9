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
  int comprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                uint32_t len_entrada, bool asignar) override {
    return comprimir(salida, len_salida, &entrada, &len_entrada, 1, asignar);
  }

  int comprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
                const uint32_t* longitudes, int cantidad, bool asignar) override {
    try {
      trabajo_.vaciar();
      Compresor filtro(new Sumidero_codec(trabajo_));
      alimenta_filtro(filtro, piezas, longitudes, cantidad);
      return entrega_resultado(trabajo_.datos(), trabajo_.longitud(), salida, len_salida, asignar, -1);
    } catch (const std::exception& e) {
      informa_error(true, e);
      return -1;
    }
  }

  int descomprimir(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                   uint32_t len_entrada, bool asignar) override {
    try {
      trabajo_.vaciar();
      Descompresor filtro(new Sumidero_codec(trabajo_));
      alimenta_filtro(filtro, &entrada, &len_entrada, 1);
      return entrega_resultado(trabajo_.datos(), trabajo_.longitud(), salida, len_salida, asignar, -1);
    } catch (const std::exception& e) {
      informa_error(false, e);
      return -1;
    }
  }

 protected:
  using Compresion_i::Compresion_i;
  // Writes the codec's error line to standard error.
  virtual void informa_error(bool comprimiendo, const std::exception& e) const = 0;

 private:
  Bufer_codec trabajo_;  // scratch output, reused across calls
};
