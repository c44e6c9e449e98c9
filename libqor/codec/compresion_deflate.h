// Compresion_deflate - the common body of the zlib (RFC 1950) and gzip
// (RFC 1952) codecs: whole-buffer deflate, one stream per call. Each codec
// makes its compressor and its decompressor once and keeps them for its
// life (a codec belongs to one pool, a pool to one thread).
//
// Compression: deflate level NIVEL, 2^15 window; input that does not compress
// goes out in stored blocks. The pieces form joins the pieces first (the
// result is byte-identical to the one-buffer form on the joined bytes).
//
// Decompression checks the header and the trailer (Adler-32; CRC-32 and
// length). It is bounded by the room it is given:
//  - non-allocating mode: the caller's capacity; a result longer than it
//    fails (-1) with no error line, any other failure writes the codec's
//    error line. On failure the buffer may hold part of the output;
//  - allocating mode: the room grows up to the most that deflate can expand
//    the input to (1032 bytes per input byte); the result is then copied into
//    an array of its exact length.
// Bytes after the end of a zlib stream are ignored. After a gzip member,
// bytes that start another member (1F 8B) are decoded as one and their
// output follows (as gzip reads concatenated members); anything else after
// the last member is ignored.
#pragma once

#include <cstddef>
#include <memory>

#include "libqor/codec/compresion_i.h"
#include "libqor/codec/salida_codec.h"

struct libdeflate_compressor;
struct libdeflate_decompressor;

class Compresion_deflate : public Compresion_i {
 public:
  // Deflate level of every block (1 fastest .. 12 smallest). 4 is the
  // fastest level whose output for relay blocks of market records is no
  // longer than the zlib level-6 output earlier versions sent (a 50000-byte
  // block: 8520 bytes against 8529; level 3 gives 8541).
  static constexpr int NIVEL = 4;

  ~Compresion_deflate() override;

  int ida(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
          const uint32_t* longitudes, int cantidad, bool asignar) override;
  int vuelta(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada, uint32_t len_entrada,
             bool asignar) override;
  using Compresion_i::ida;

 protected:
  enum class Formato { zlib, gzip };
  // Throws std::bad_alloc when the compressor or decompressor cannot be made.
  Compresion_deflate(char codigo, const char* nombre, Formato formato);
  // Writes the codec's error line to standard error; `motivo` says what failed.
  virtual void informa_error(bool comprimiendo, const char* motivo) const = 0;

 private:
  struct Libera {
    void operator()(libdeflate_compressor* c) const;
    void operator()(libdeflate_decompressor* d) const;
  };
  enum class Expansion { ok, invalida, sin_sitio };

  size_t cota(size_t n) const;
  size_t comprime(const unsigned char* entrada, size_t n, unsigned char* salida, size_t capacidad) const;
  // Decodes every stream of the input into [salida, salida + capacidad).
  Expansion expande(const unsigned char* entrada, size_t n, unsigned char* salida, size_t capacidad,
                    size_t& escritos) const;
  int expande_asignando(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                        uint32_t len_entrada);

  const Formato formato_;
  std::unique_ptr<libdeflate_compressor, Libera> compresor_;
  std::unique_ptr<libdeflate_decompressor, Libera> descompresor_;
  Bufer_codec juntas_;   // the joined pieces
  Bufer_codec trabajo_;  // output when it cannot go straight to the caller's buffer
};
