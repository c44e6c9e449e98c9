// Registro_codecs - the front that finds a codec of one family by its code and
// runs an operation on it, in the two calling modes of codec_i.h. Cifra
// (cifra.h) and Comprime (comprime.h) are its two instances; they give the
// operations their family's names.
//
//  - The allocating calls return a new array owned by the caller (delete[]),
//    with `longitud` set to its length. Unregistered code: null, `longitud`
//    unchanged. Codec failure: null, `longitud` 0.
//  - The non-allocating calls write into the caller's buffer (capacity
//    `len_salida` on entry, result length on return) and return 0, the
//    codec's code, or -1 for an unregistered code.
//
// With a log attached, every call writes trace lines at level 55
// ("<operation>=>codigo=<c> ..." on entry, "<operation>=>FIN..." on success).
// A family may also report the failures of its one-buffer calls on standard
// error ("<name>=><code>").
// One front belongs to one owner thread; no locks.
#pragma once

#include <cstdint>
#include <map>

#include "libqor/codec/codec_i.h"

namespace QOR { class qorLog; }

// The names a family's front writes in its trace and error lines.
struct Textos_registro {
  const char* ida;           // trace name of the forward operation
  const char* vuelta;        // and of the reverse one
  const char* falla_ida;     // failure line of the forward one-buffer calls (null: none)
  const char* falla_vuelta;  // and of the reverse calls
};

// The part of the front that does not depend on the family's codec type.
class Registro_base {
 public:
  // Optional log (not owned); key bytes and data are never logged.
  QOR::qorLog* log = nullptr;

  virtual ~Registro_base() = default;
  Registro_base(const Registro_base&) = delete;
  Registro_base& operator=(const Registro_base&) = delete;

  // Attaches or detaches the log ("LOGGING ON..." / "LOGGING OFF..." at 99).
  void set_log(QOR::qorLog* nuevo);

 protected:
  explicit Registro_base(const Textos_registro& textos) : textos_(textos) {}

  // The operations on the codec found for `codigo` (null: unregistered).
  unsigned char* ida(Codec_i* c, const unsigned char* entrada, uint32_t& longitud, char codigo);
  unsigned char* ida(Codec_i* c, const unsigned char* const* piezas, const uint32_t* longitudes, int cantidad,
                     uint32_t& longitud, char codigo);
  unsigned char* vuelta(Codec_i* c, const unsigned char* entrada, uint32_t& longitud, char codigo);
  int ida_en(Codec_i* c, const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida,
             uint32_t& len_salida, char codigo);
  int vuelta_en(Codec_i* c, const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida,
                uint32_t& len_salida, char codigo);

 private:
  const Textos_registro& textos_;
};

template <class CodecT>
class Registro_codecs : public Registro_base {
 public:
  using Codec = CodecT;

  // Registered codecs by code (not owned).
  std::map<char, Codec*> codecs;

  // 0, or -1 (map unchanged) for a null codec or a code already registered.
  int registrar(Codec* codec) {
    if (!codec) return -1;
    return codecs.emplace(codec->codigo, codec).second ? 0 : -1;
  }
  // The codec registered under `codigo`, or null.
  Codec* obtener(char codigo) const {
    auto it = codecs.find(codigo);
    return it == codecs.end() ? nullptr : it->second;
  }

 protected:
  using Registro_base::Registro_base;
  using Registro_base::ida;
  using Registro_base::vuelta;

  unsigned char* ida(const unsigned char* entrada, uint32_t& longitud, char codigo) {
    return ida(obtener(codigo), entrada, longitud, codigo);
  }
  unsigned char* ida(const unsigned char* const* piezas, const uint32_t* longitudes, int cantidad,
                     uint32_t& longitud, char codigo) {
    return ida(obtener(codigo), piezas, longitudes, cantidad, longitud, codigo);
  }
  unsigned char* vuelta(const unsigned char* entrada, uint32_t& longitud, char codigo) {
    return vuelta(obtener(codigo), entrada, longitud, codigo);
  }
  int ida_en(const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida, uint32_t& len_salida,
             char codigo) {
    return Registro_base::ida_en(obtener(codigo), entrada, len_entrada, salida, len_salida, codigo);
  }
  int vuelta_en(const unsigned char* entrada, uint32_t len_entrada, unsigned char* salida, uint32_t& len_salida,
                char codigo) {
    return Registro_base::vuelta_en(obtener(codigo), entrada, len_entrada, salida, len_salida, codigo);
  }
};
