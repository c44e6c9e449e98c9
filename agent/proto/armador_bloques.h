// ArmadorBloques - turns a run of whole units (records back to back) into
// blocks of the link format: four EBCDIC digits with the total length, the
// block type, then the records compressed with code '1' and, when asked,
// enciphered with code '3'. Used by both aggregating tasks: the local reader
// ("MCAS", towards the host) and the local connection handler ("MCNG",
// towards the client).
//
// A block never exceeds what four length digits can say (9999 bytes in all).
// When the encoded payload of the gathered records would not fit, the records
// are split at record boundaries into two or more runs, each encoded again
// (in order), until every block fits; hubo_division() then reports it so the
// caller can log it. A single record whose encoded form still does not fit is
// passed on as the plain record it is (every receiver accepts records).
//
// Nothing is produced unless the whole run was encoded: a compression or
// cipher failure leaves piezas() empty, so the caller keeps its records.
//
// One object per task thread; buffers are kept and reused between calls, so a
// steady stream of blocks makes no heap allocation here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "libqor/codec/cifrado_pool.h"
#include "libqor/codec/compresion_pool.h"

class ArmadorBloques {
 public:
  // One output unit: a block, or a record that could not fit in any block.
  struct Pieza {
    size_t inicio;    // offset in salida()
    size_t longitud;  // bytes
    bool es_bloque;
  };

  // What one arma() produced: the pieces back to back in `bytes` (`largo`
  // of them used; the room is kept from call to call) and where each lies.
  struct Salida {
    std::vector<unsigned char> bytes;
    size_t largo = 0;
    std::vector<Pieza> piezas;
    bool division = false;        // the records were split into several blocks
    uint32_t ultimo_payload = 0;  // encoded payload length of the last block
  };

  // Results of arma().
  static constexpr int OK = 0;
  static constexpr int ERROR_COMPRESION = -1;
  static constexpr int ERROR_CIFRADO = -2;

  ArmadorBloques();
  ArmadorBloques(const ArmadorBloques&) = delete;
  ArmadorBloques& operator=(const ArmadorBloques&) = delete;

  // The cipher front (its code '3' holds the session key) and the
  // compression front, for callers that attach a log or load the key.
  Cifra& cifra() { return cifrado_.cifra; }
  Comprime& comprime() { return compresion_.comprime; }

  // Encodes datos[0..n). `cifrar` enciphers the compressed payload with code
  // '3' and marks the block with `tipo_cifrado`, else it is marked
  // `tipo_plano`. Returns OK, ERROR_COMPRESION or ERROR_CIFRADO.
  int arma(const unsigned char* datos, size_t n, bool cifrar, unsigned char tipo_plano,
           unsigned char tipo_cifrado);

  const std::vector<Pieza>& piezas() const { return out_.piezas; }
  const unsigned char* salida() const { return out_.bytes.data(); }
  // True when the last arma() had to split the records into several blocks.
  bool hubo_division() const { return out_.division; }
  // Compressed (or enciphered) payload length of the last block built.
  uint32_t ultimo_payload() const { return out_.ultimo_payload; }
  // Trades the last output for `otra` (whose room the next arma() reuses):
  // the output can then wait to be sent while this encoder goes on.
  void intercambia_salida(Salida& otra) { std::swap(out_, otra); }

 private:
  int codifica(size_t desde, size_t hasta);
  // Fills limites_ with the offsets of every record of the run.
  void mide_unidades();
  void agrega(const unsigned char* p, size_t n);

  Compresion_Pool compresion_;
  Cifrado_Pool cifrado_;
  const unsigned char* datos_ = nullptr;
  bool cifrar_ = false;
  unsigned char tipo_plano_ = 1;
  unsigned char tipo_cifrado_ = 2;
  size_t n_ = 0;
  // Offsets of the records, plus the end; until unidades_medidas_, the run
  // as one piece.
  std::vector<size_t> limites_;
  bool unidades_medidas_ = false;
  std::vector<unsigned char> comprimido_;
  std::vector<unsigned char> cifrado_buf_;
  Salida out_;
};
