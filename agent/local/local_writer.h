// LocalWriter - the local connection handler of an ordinary connection. Its
// thread takes what the host side puts on its queue and writes it to the
// client, as the role word ROL says:
//  - "MCNG": the host's plain units are gathered into blocks of at most MMAX
//    bytes or TMAX milliseconds (ArmadorBloques: compressed, enciphered when
//    the host asked for it); blocks that already come from the host are
//    written unchanged, after whatever was gathered before them;
//  - "NGMC" and any other value: blocks from the host are decoded
//    (ExpansorBloques) and their records written in one send; plain units
//    are written unchanged (below the per-unit trace level, all the plain
//    data blocks already waiting in one gathered send); host heartbeats are
//    dropped. In these roles the host reader writes plain records to the
//    client itself while nothing waits on this queue (SalidaDirecta); what
//    it could not write comes here, the rest of a cut unit as plain bytes.
// A data block from the host reader may carry several consecutive records;
// in "MCNG" each is gathered on its own.
// It ends on a hang-up from the host side (after writing what it gathered),
// when its local reader has ended, on a stop request or on a write or
// decoding failure, and then closes the client's connection.
#pragma once

#include <memory>

#include "agent/local/local_writer_base.h"
#include "agent/proto/armador_bloques.h"
#include "agent/proto/bloque_agregado.h"
#include "agent/proto/espera_tmax.h"

class ACE_Message_Block;

class LocalWriter : public LocalWriterBase {
 public:
  // As LocalWriterBase.
  LocalWriter(interface_conexion* escritor, const AjustesConexion& ajustes);
  // Required by the acceptor framework's default factory, which this agent
  // never uses (Client_Accept builds every handler itself).
  LocalWriter();
  ~LocalWriter() override;

  int svc() override;

 protected:
  void aplica_opciones_socket() override;
  LocalReaderBase* crea_reader() override;
  // In "MCNG" the wait for the next block runs the TMAX clock of the records
  // being gathered (and sends them when it runs out or the block is full).
  Toma toma(ACE_Message_Block*& mb) override;
  bool atiende_datos(ACE_Message_Block* mb) override;
  // What was gathered before the end still reaches the client.
  void antes_de_colgar() override;

 private:
  // Results of the per-message steps: go on, or end the handler.
  static constexpr int SEGUIR = 0;
  static constexpr int TERMINAR = -1;
  // A gathered block whose compression keeps failing is tried this many
  // times, PAUSA_COMPRESION_MS apart, before the handler ends.
  static constexpr int INTENTOS_COMPRESION = 10;
  static constexpr int PAUSA_COMPRESION_MS = 100;

  int bloque_del_host(const unsigned char* p, size_t n);
  int unidad_plana(const unsigned char* p, size_t n);
  // Writes the gathered block (MCNG) and empties it. SEGUIR or TERMINAR; the
  // records are never dropped unsent while the handler goes on.
  int envia_agregado();

  // The connection's TIMEOUT (send time-out), MMAX and local TMAX rule.
  const int timeout_;
  const int mmax_;
  const int tmax_;
  bool agregando_ = false;
  bool clave_cargada_ = false;
  std::unique_ptr<ArmadorBloques> armador_;
  std::unique_ptr<BloqueAgregado> bloque_;  // MCNG: the records gathered
  EsperaTmax espera_;  // the TMAX clock of the records being gathered
};
