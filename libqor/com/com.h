// QOR::Com - the message layer used on a host connection.
//
// Outgoing: the owner lists the pieces of a message (set_puntero), picks the
// compression and cipher codes (set_compresion, set_cifrado) and calls
// enviar(). The pieces are compressed as one input, then enciphered, and the
// payload is written bare (no header) in pieces of at most 65535 bytes.
// Before the first enciphered send on a connection the key exchange runs
// (intercambio_claves, implemented by Com_TCP).
// Incoming: recibir() reads segments, each behind a 6-byte header, joins them
// into one message and keeps it as the only piece (get_item(0),
// longitud_total(0)). Key messages (continuacion '1') are answered in service
// mode and the read goes on. Nothing is decompressed or deciphered on
// receipt.
//
// Header (6 bytes): tipo '3', compression code, cipher code, continuacion
// ('0' last/only, '2' more follows, '1' key message), payload length as 16
// bits, most significant byte first.
//
// One object belongs to one owner thread; no locks inside. Session keys are
// never written to the log.
#pragma once

#include <cstdint>
#include <vector>

#include "libqor/codec/cifrado_pool.h"
#include "libqor/codec/compresion_pool.h"

namespace QOR {

class qorLog;

class Com {
 public:
  // Roles: which side generates the session key in the exchange.
  enum Rol { CLIENTE = 0, SERVICIO = 1 };

  // Longest payload of one segment.
  static constexpr uint32_t MAX_SEGMENTO = 65535;

  struct Header {
    char tipo;
    char compresion;
    char cifrado;
    char continuacion;
    unsigned char longitud[2];  // big-endian
    uint32_t get_longitud() const { return (uint32_t(longitud[0]) << 8) | longitud[1]; }
    void set_longitud(uint32_t n) {
      longitud[0] = static_cast<unsigned char>(n >> 8);
      longitud[1] = static_cast<unsigned char>(n);
    }
    // "3000" with length 0.
    void init() {
      tipo = '3';
      compresion = '0';
      cifrado = '0';
      continuacion = '0';
      set_longitud(0);
    }
  };
  static_assert(sizeof(Header) == 6, "the header travels as 6 bytes");

  explicit Com(int rol = CLIENTE);
  virtual ~Com();
  Com(const Com&) = delete;
  Com& operator=(const Com&) = delete;

  // Owner's name (at most 19 characters kept), printed first in every trace.
  void set_nombre(const char* nombre);
  const char* get_nombre() const { return nombre; }

  void set_compresion(char codigo) { header.compresion = codigo; }
  void set_cifrado(char codigo) { header.cifrado = codigo; }
  // The header: the codes to send with; while sending, the continuation and
  // length of the piece being written; after a receive, the last one read.
  const Header& get_header() const { return header; }

  // cont 0 cleans first; then appends the piece without copying (not owned:
  // it must stay valid until the next clean/enviar).
  void set_puntero(const void* datos, uint32_t longitud, int cont);
  // Releases owned pieces, empties the list, resets the header to "3000".
  void clean();

  // Sends the pieces as one message. plano 1: joined, not compressed, not
  // enciphered (the exchange still runs first when the cipher code needs a
  // key). Returns the payload bytes sent, the failing transport result (0 or
  // -1), or -1 when the key exchange failed or no payload could be built.
  int enviar(int plano, int timeout);
  // Receives one message as the only piece. Returns its length, or 0 / -1.
  int recibir(int timeout);

  // Data of piece i, or null.
  unsigned char* get_item(int i) const;
  // -1 when there is no piece i, otherwise the sum of all piece lengths.
  int longitud_total(int i) const;

  // Session key of this connection (a copy is kept).
  void set_clave(const unsigned char* clave, uint32_t longitud);
  const unsigned char* get_clave() const { return clave.data(); }
  uint32_t get_longitud_clave() const { return longitud_clave; }
  // Gives a copy of the key to slot 0 of the cipher registered under `codigo`.
  int set_clave_cifrado(const unsigned char* clave, uint32_t longitud, char codigo);

  // Attaches (null: detaches) the log: "LOGGING OFF..." (99) to the old log
  // when detaching, "LOGGING ON..." (99) to the new one when attaching.
  void set_log(qorLog* nuevo);
  qorLog* get_log() const { return log; }

  // The object's own pools (the cipher keys live in cifrado_pool).
  Compresion_Pool& compresion() { return compresion_pool; }
  Cifrado_Pool& cifrado() { return cifrado_pool; }
  int get_rol() const { return rol; }

  // Transport, implemented by Com_TCP.
  // Writes exactly `longitud` bytes (no header); bytes written or -1.
  virtual int enviar_(const unsigned char* buffer, uint32_t longitud, int timeout) = 0;
  // Reads one message (segments joined) into a new array (delete[]).
  virtual int recibir_(unsigned char*& buffer, uint32_t& longitud, int timeout) = 0;
  // modo CLIENTE (0): initiates; modo SERVICIO (1): answers the peer key
  // `clave`; other values: 0 at once. 0 or -1.
  virtual int intercambio_claves(int modo, const unsigned char* clave, uint32_t longitud) = 0;

  // The key exchange has been done on this connection (the owner may set it
  // when it inherits the key).
  bool hubo_intercambio_ = false;

 protected:
  struct Pieza {
    unsigned char* datos;
    uint32_t longitud;
    bool propio;  // released with delete[] by clean()
  };

  // Writes a trace line "<nombre> <text>" when a log is attached.
  bool traza(int nivel) const;
  void volcado(int nivel, const void* datos, uint32_t longitud) const;

  qorLog* log = nullptr;
  char nombre[20] = {};
  Header header;
  std::vector<Pieza> datos;
  Compresion_Pool compresion_pool;
  Cifrado_Pool cifrado_pool;
  CryptoPP::SecByteBlock clave;
  uint32_t longitud_clave = 0;
  int rol;

 private:
  // Builds the payload of enviar(); null when it could not be made.
  unsigned char* arma_mensaje(int plano, uint32_t& longitud);
};

}  // namespace QOR
