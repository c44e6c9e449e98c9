// QOR::Com_TCP - the message layer over a connected ACE socket stream, and
// the key exchange.
//
// Time-outs are whole seconds bounding each wait for data (or for room to
// write) during an exact-length read or write; 0 means no time-out.
//
// Key exchange (intercambio_claves): each end makes a fresh 1024-bit RSA key
// pair (serialised process-wide by one lock) and sends its public key in a
// key message; the SERVICIO end then sends the session key enciphered under
// the other end's public key, which the CLIENTE end deciphers. Afterwards both
// ends hold the key in the session cipher (the header's cipher code) and the
// layer's clave. Every read of the exchange waits at most
// `plazo_intercambio` seconds (60 by default).
#pragma once

#include <ace/SOCK_Stream.h>
#include <ace/Time_Value.h>

#include <string>

#include "libqor/com/com.h"

namespace QOR {

class Com_TCP : public Com {
 public:
  static constexpr int PLAZO_INTERCAMBIO = 60;

  // `plazo_intercambio` exists for tests; the agent keeps the default.
  explicit Com_TCP(int rol = CLIENTE, int plazo_intercambio = PLAZO_INTERCAMBIO);
  ~Com_TCP() override;

  // The connected stream to read and write (not owned).
  void set_stream(ACE_SOCK_Stream* s) { stream = s; }
  ACE_SOCK_Stream* get_stream() const { return stream; }

  int enviar_(const unsigned char* buffer, uint32_t longitud, int timeout) override;
  // Segments are joined; a short header ends the read with the segments so
  // far. Returns the last read's result; buffer null and longitud 0 on a
  // closed connection or an error.
  int recibir_(unsigned char*& buffer, uint32_t& longitud, int timeout) override;
  int intercambio_claves(int modo, const unsigned char* clave, uint32_t longitud) override;

 private:
  // Writes a key message (header with continuacion '1' + payload) in one
  // gathered write, without time-out. 0 or -1.
  int envia_mensaje_clave(const unsigned char* datos, uint32_t longitud);
  int genera_par_claves(bool trazas);
  int envia_clave_propia();
  int envia_clave_sesion(Cifrado_i* rsa, Cifrado_i* sesion, bool servicio);
  int recibe_clave_sesion(Cifrado_i* rsa, Cifrado_i* sesion, char codigo);
  void descarta_claves();

  ACE_SOCK_Stream* stream = nullptr;
  ACE_Time_Value plazo;      // time-out of the current call
  int plazo_intercambio_;    // seconds
  std::string clave_privada;  // DER PKCS#8, wiped when replaced
  std::string clave_publica;  // DER X.509
  std::string clave_remota;   // peer's public key as received
};

}  // namespace QOR
