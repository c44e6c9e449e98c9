/*
 * Compresses and expands whole buffers with libdeflate, in zlib or gzip format as formato_ tells.
 * ida joins several pieces in juntas_, then compresses straight into the caller's buffer if the
 * worst case fits there, otherwise into trabajo_ for entrega_resultado to hand over. vuelta
 * decodes into the caller's buffer, by way of trabajo_ when input and output overlap, or leaves
 * the work to expande_asignando, which tries growing arrays. All decoding goes through expande.
 * The scratch areas and libdeflate objects are reused from call to call, so one codec cannot serve
 * two calls at once.
 */
#include "libqor/codec/compresion_deflate.h"

#include <libdeflate.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>

namespace {

constexpr const char* kInvalidos = "datos comprimidos invalidos";
constexpr const char* kSinMemoria = "sin memoria";
constexpr const char* kNoComprime = "no se pudo comprimir";

// Deflate codes at most 258 bytes (a match) in 2 bits.
constexpr size_t kExpansionMaxima = 1032;

// Addresses are compared as integers because C++ leaves the order of pointers into unrelated
// arrays unspecified. The ranges are half open: 100..110 and 110..120 only touch and give false,
// and an empty range overlaps nothing.
bool se_solapan(const unsigned char* a, size_t na, const unsigned char* b, size_t nb) {
  const auto x = reinterpret_cast<uintptr_t>(a), y = reinterpret_cast<uintptr_t>(b);
  return na && nb && x < y + nb && y < x + na;
}

// The length test comes first so that no byte past the end is read; a lone trailing 1F does not
// count as a member.
bool empieza_miembro_gzip(const unsigned char* p, size_t n) { return n >= 2 && p[0] == 0x1F && p[1] == 0x8B; }

}  // namespace

void Compresion_deflate::Libera::operator()(libdeflate_compressor* c) const { libdeflate_free_compressor(c); }
void Compresion_deflate::Libera::operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }

Compresion_deflate::Compresion_deflate(char codigo, const char* nombre, Formato formato)
    : Compresion_i(codigo, nombre),
      formato_(formato),
      compresor_(libdeflate_alloc_compressor(NIVEL)),
      descompresor_(libdeflate_alloc_decompressor()) {
  // libdeflate reports a failed allocation as null. If only one of the two was made, its
  // unique_ptr frees it when this throws.
  if (!compresor_ || !descompresor_) throw std::bad_alloc();
}

Compresion_deflate::~Compresion_deflate() = default;

// Worst-case compressed length of n bytes: an output area of this size is large enough for any
// content.
size_t Compresion_deflate::cota(size_t n) const {
  return formato_ == Formato::zlib ? libdeflate_zlib_compress_bound(compresor_.get(), n)
                                   : libdeflate_gzip_compress_bound(compresor_.get(), n);
}

size_t Compresion_deflate::comprime(const unsigned char* entrada, size_t n, unsigned char* salida,
                                    size_t capacidad) const {
  return formato_ == Formato::zlib ? libdeflate_zlib_compress(compresor_.get(), entrada, n, salida, capacidad)
                                   : libdeflate_gzip_compress(compresor_.get(), entrada, n, salida, capacidad);
}

int Compresion_deflate::ida(unsigned char*& salida, uint32_t& len_salida, const unsigned char* const* piezas,
                            const uint32_t* longitudes, int cantidad, bool asignar) {
  try {
    const unsigned char* entrada = cantidad > 0 ? piezas[0] : nullptr;
    size_t n = cantidad > 0 ? longitudes[0] : 0;
    // libdeflate takes one contiguous input, so two or more pieces must be joined; a single piece
    // is compressed where it lies, without a copy.
    if (cantidad > 1) {
      juntas_.vaciar();
      for (int i = 0; i < cantidad; ++i) juntas_.agregar(piezas[i], longitudes[i]);
      entrada = juntas_.datos();
      n = juntas_.longitud();
    }
    const size_t maximo = cota(n);
    // Straight into the caller's buffer when any result fits it.
    if (!asignar && len_salida >= maximo && !se_solapan(entrada, n, salida, len_salida)) {
      const size_t z = comprime(entrada, n, salida, len_salida);
      if (z == 0) {
        informa_error(true, kNoComprime);
        return -1;
      }
      len_salida = static_cast<uint32_t>(z);
      return 0;
    }
    // Otherwise through the scratch area: a result longer than the caller's
    // capacity leaves the caller's buffer untouched.
    trabajo_.vaciar();
    trabajo_.reservar(maximo);
    const size_t z = comprime(entrada, n, trabajo_.datos(), maximo);
    if (z == 0) {
      informa_error(true, kNoComprime);
      return -1;
    }
    return entrega_resultado(trabajo_.datos(), z, salida, len_salida, asignar, -1);
  } catch (const std::bad_alloc&) {
    informa_error(true, kSinMemoria);
    return -1;
  }
}

Compresion_deflate::Expansion Compresion_deflate::expande(const unsigned char* entrada, size_t n,
                                                          unsigned char* salida, size_t capacidad,
                                                          size_t& escritos) const {
  escritos = 0;
  size_t leidos = 0;
  // Each pass decodes one stream from where the last ended and appends its output. Two gzip
  // members of 30 and 40 bytes that expand to 100 and 200 make the second pass start at leidos 30
  // and escritos 100, and the loop ends at 70 and 300. A zlib input gets a single pass.
  do {
    size_t usados = 0, hechos = 0;
    const libdeflate_result r =
        formato_ == Formato::zlib
            ? libdeflate_zlib_decompress_ex(descompresor_.get(), entrada + leidos, n - leidos, salida + escritos,
                                            capacidad - escritos, &usados, &hechos)
            : libdeflate_gzip_decompress_ex(descompresor_.get(), entrada + leidos, n - leidos, salida + escritos,
                                            capacidad - escritos, &usados, &hechos);
    // Kept apart from a corrupt stream because only this result makes expande_asignando try again
    // with more room.
    if (r == LIBDEFLATE_INSUFFICIENT_SPACE) return Expansion::sin_sitio;
    if (r != LIBDEFLATE_SUCCESS) return Expansion::invalida;
    leidos += usados;
    escritos += hechos;
  } while (formato_ == Formato::gzip && empieza_miembro_gzip(entrada + leidos, n - leidos));
  return Expansion::ok;
}

int Compresion_deflate::vuelta(unsigned char*& salida, uint32_t& len_salida, const unsigned char* entrada,
                               uint32_t len_entrada, bool asignar) {
  if (asignar) return expande_asignando(salida, len_salida, entrada, len_entrada);
  unsigned char* destino = salida;
  size_t capacidad = len_salida;
  const bool en_sitio = se_solapan(entrada, len_entrada, salida, len_salida);
  // The scratch area need not match a large caller buffer: 100 input bytes with room for 1000000
  // reserve only 103200, the most they can expand to.
  if (en_sitio) {
    // The output may not overwrite the input: decode aside, then move.
    capacidad = std::min(capacidad, static_cast<size_t>(len_entrada) * kExpansionMaxima);
    try {
      trabajo_.vaciar();
      trabajo_.reservar(capacidad);
    } catch (const std::bad_alloc&) {
      informa_error(false, kSinMemoria);
      return -1;
    }
    destino = trabajo_.datos();
  }
  size_t escritos = 0;
  const Expansion e = expande(entrada, len_entrada, destino, capacidad, escritos);
  if (e == Expansion::sin_sitio) return -1;
  if (e == Expansion::invalida) {
    informa_error(false, kInvalidos);
    return -1;
  }
  // The caller's buffer is written only after a full success, so in the overlapping case a failed
  // decode leaves the input intact.
  if (en_sitio && escritos) std::memmove(salida, destino, escritos);
  len_salida = static_cast<uint32_t>(escritos);
  return 0;
}

int Compresion_deflate::expande_asignando(unsigned char*& salida, uint32_t& len_salida,
                                          const unsigned char* entrada, uint32_t len_entrada) {
  // No stream can expand past this; results must also fit 32 bits.
  const size_t tope = std::min<size_t>(static_cast<size_t>(len_entrada) * kExpansionMaxima,
                                       std::numeric_limits<uint32_t>::max());
  // The first guess is eight times the input, at least 4096 but never above tope. An input of 1000
  // bytes starts at 8000 and doubles on each lack of room, 16000, 32000 and so on, until tope cuts
  // it at 1032000. An input of 3 bytes starts at its tope, 3096.
  size_t capacidad = std::min(tope, std::max<size_t>(4096, static_cast<size_t>(len_entrada) * 8));
  for (;;) {
    std::unique_ptr<unsigned char[]> sitio(new (std::nothrow) unsigned char[capacidad]);
    if (!sitio) {
      informa_error(false, kSinMemoria);
      return -1;
    }
    size_t escritos = 0;
    const Expansion e = expande(entrada, len_entrada, sitio.get(), capacidad, escritos);
    // Each retry decodes from the beginning into a new array. Once capacidad equals tope, a lack
    // of room is final and is reported below like invalid data, which also ends the loop.
    if (e == Expansion::sin_sitio && capacidad < tope) {
      capacidad = std::min(tope, capacidad * 2);
      continue;
    }
    if (e != Expansion::ok) {
      informa_error(false, kInvalidos);
      return -1;
    }
    try {
      return entrega_resultado(sitio.get(), escritos, salida, len_salida, true, -1);
    } catch (const std::bad_alloc&) {
      informa_error(false, kSinMemoria);
      return -1;
    }
  }
}
