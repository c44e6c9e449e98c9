// Helpers shared by the codecs and ciphers: the reusable scratch area that a
// codec collects its output in, the crypto library sink that appends to it,
// and the hand-over of a result in either calling mode.
#pragma once

#include <cryptopp/filters.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <utility>

// Growable byte area owned by one codec. Its memory is kept across calls
// (grows geometrically, never shrinks, no zero-filling), so steady-state use
// makes no allocation. `borrar` wipes the bytes in use (for secrets).
class Bufer_codec {
 public:
  Bufer_codec() = default;
  ~Bufer_codec();
  Bufer_codec(const Bufer_codec&) = delete;
  Bufer_codec& operator=(const Bufer_codec&) = delete;

  unsigned char* datos() { return datos_.get(); }
  const unsigned char* datos() const { return datos_.get(); }
  size_t longitud() const { return longitud_; }
  // Empties the area (keeps its memory).
  void vaciar() { longitud_ = 0; }
  // Ensures room for `n` bytes in total.
  void reservar(size_t n);
  void agregar(const unsigned char* p, size_t n);
  // Overwrites the bytes in use with zeros and empties the area.
  void borrar();

 private:
  std::unique_ptr<unsigned char[]> datos_;
  size_t capacidad_ = 0;
  size_t longitud_ = 0;
};

// Crypto library sink appending everything it is given to a Bufer_codec.
class Sumidero_codec : public CryptoPP::Bufferless<CryptoPP::Sink> {
 public:
  explicit Sumidero_codec(Bufer_codec& destino) : destino_(destino) {}
  size_t Put2(const CryptoPP::byte* in, size_t len, int, bool) override {
    destino_.agregar(in, len);
    return 0;
  }

 private:
  Bufer_codec& destino_;
};

// Feeds the pieces, in order, to a crypto library filter and ends the
// message. Library errors propagate as exceptions.
void alimenta_filtro(CryptoPP::BufferedTransformation& filtro, const unsigned char* const* piezas,
                     const uint32_t* longitudes, int cantidad);

// Hands a result of `n` bytes over in the calling mode: asignar allocates an
// array of exactly n bytes (owned by the caller, delete[]); otherwise the
// result is copied into the caller's buffer when n fits its capacity
// `len_salida`. Returns 0, or `rc_capacidad` when it does not fit (the buffer
// is then untouched), or -1 when n does not fit 32 bits. Allocation failure
// propagates as std::bad_alloc.
int entrega_resultado(const unsigned char* origen, size_t n, unsigned char*& salida, uint32_t& len_salida,
                      bool asignar, int rc_capacidad);

// Runs the pieces through a filter of the crypto library built as
// Filtro(previos..., sink into `trabajo`), then hands the collected result
// over like entrega_resultado. Library errors propagate as exceptions.
template <class Filtro, class... Previos>
int filtra_y_entrega(Bufer_codec& trabajo, const unsigned char* const* piezas, const uint32_t* longitudes,
                     int cantidad, unsigned char*& salida, uint32_t& len_salida, bool asignar, int rc_capacidad,
                     Previos&&... previos) {
  trabajo.vaciar();
  Filtro filtro(std::forward<Previos>(previos)..., new Sumidero_codec(trabajo));
  alimenta_filtro(filtro, piezas, longitudes, cantidad);
  return entrega_resultado(trabajo.datos(), trabajo.longitud(), salida, len_salida, asignar, rc_capacidad);
}

// Where a result whose length is known beforehand is written straight: the
// caller's buffer, or in asignar mode a new array that is released again
// unless it is handed over.
class Destino_directo {
 public:
  Destino_directo() = default;
  ~Destino_directo() { delete[] propio_; }
  Destino_directo(const Destino_directo&) = delete;
  Destino_directo& operator=(const Destino_directo&) = delete;

  // Prepares room for n bytes. 0; `rc_capacidad` when n passes the caller's
  // capacity `len_salida`; `rc_memoria` when n passes 32 bits or the array
  // cannot be allocated.
  int abre(unsigned char* salida, uint32_t len_salida, uint64_t n, bool asignar, int rc_capacidad, int rc_memoria);
  unsigned char* datos() const { return datos_; }
  // The first n bytes are the result: `salida` points to them (in asignar
  // mode the caller owns the array from now on) and `len_salida` becomes n.
  void entrega(unsigned char*& salida, uint32_t& len_salida, uint32_t n);

 private:
  unsigned char* datos_ = nullptr;
  unsigned char* propio_ = nullptr;  // the array made in asignar mode, until handed over
};
