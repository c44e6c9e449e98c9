// LocalReader - the thread that reads what one local client sends on an
// ordinary connection and puts it on the host writer's queue.
//
// It first sends the first message that names the agent (built from bytes
// 4-7 of the client's first unit), then either forwards each record as its
// own data block (below the per-unit trace level, the units of one read as
// one data block; the host gets the same bytes) or, when ROL is "MCAS" and
// the host has answered the
// presentation, gathers records into blocks bounded by MMAX bytes and TMAX
// milliseconds (ArmadorBloques: compressed, enciphered and marked type 2
// when the host asked for it, else type 1).
//
// Reading: REGZEV_Read takes everything pending into one 512-KiB buffer; the
// unsent tail (an incomplete unit, or whole units still to be handled) stays
// at the front of that buffer for the next round. Units already complete are
// handled before the next read, so nothing waits on a silent client. A
// client heartbeat is dropped wherever it appears.
//
// Aggregation clock: a wait of TMAX ms starts when the previous block left
// (or an empty wait ran out); a block leaves when it is full, when the next
// unit would push it past MMAX, or when the wait has run out.
//
// A full host queue: a record waits for room; a block waits up to TIME_QUEUE
// seconds (so the client is slowed down through TCP) and ends the reader only
// when the queue stays full that long.
//
// Below the per-unit trace level, runs of records and "MCAS" blocks go to
// the host socket directly while nothing waits on the host queue
// (SalidaDirecta, enabled by the session writer once the session is
// presented); what cannot go at once is queued as before. There, too, the
// gathered blocks are compressed by relay threads (RelevoBloques), two at a
// time, while this thread reads and gathers the next, so the steps overlap;
// blocks still leave one at a time, in order.
//
// End (LocalReaderBase::cierre): units already read are forwarded first when
// the host link is up, then the reader error status and the hang-up.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "agent/local/local_reader_base.h"
#include "agent/proto/armador_bloques.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/proto/espera_tmax.h"
#include "agent/proto/lectura_pendiente.h"
#include "agent/hilos/relevo_bloques.h"
#include "agent/hilos/salida_directa.h"
#include "agent/proto/tramo_unidades.h"

class LocalReader : public LocalReaderBase {
 public:
  // Bytes of the read buffer.
  static constexpr size_t TAMANO_BUFFER = 524288;
  // Relay threads of an aggregating session (fewer on a machine with fewer
  // cores): blocks are compressed side by side, so that compression is not
  // bound to one core.
  static constexpr size_t HILOS_RELEVO = 2;

  // As LocalReaderBase; `puerto_local` is the acceptor's listening port (0:
  // read from the socket once the session is up).
  LocalReader(ACE_HANDLE socket, interface_conexion* escritor, const AjustesConexion& ajustes, int id,
              int puerto_local);
  ~LocalReader() override;

  int svc() override;

 private:
  int bucle();
  // True when the pending bytes hold something to handle without reading.
  bool hay_trabajo() const;
  int primer_mensaje();
  // Forwards whole units one by one (below the per-unit trace level, the
  // units of one read in one data block); with `todo` also those under 20
  // bytes.
  int reenvia(bool todo);
  // Sends the gathered units, if any, to the host directly when nothing
  // waits for the session writer, else (or what did not go) puts them on the
  // host queue as one data block, waiting for room; empties the run. 0 or
  // -1 (salir_ set).
  int encola_tramo(TramoUnidades& tramo);
  // Appends whole units to the block, sending it when the next does not fit.
  int agrega();
  // Sends the gathered block: through the relay when it runs (then 0, or
  // the failure of an earlier block), else here. 0 sent, 1 kept (encoding
  // failed), < 0 the end.
  int envia_bloque();

  // An encoder of gathered blocks, and whether its cipher holds the session
  // key yet.
  struct Codificador {
    ArmadorBloques armador;
    bool clave_cargada = false;
  };
  // Encodes datos[0..n) with `c` and leaves the output in `salida`. 0 done,
  // 1 kept (encoding failed), < 0 the end.
  int codifica(Codificador& c, const unsigned char* datos, size_t n, ArmadorBloques::Salida& salida);
  // Sends `salida`, encoded from n bytes of records, to the host: directly
  // when nothing waits for the session writer, else queued. 0 or < 0 the end.
  int envia_codificado(const ArmadorBloques::Salida& salida, size_t n);
  // Whether blocks go through the relay; starts it at the first block.
  bool usa_relevo();
  // Waits for the relay's last block and ends it; its first failure, or 0.
  int termina_relevo();

  int puerto_local_;
  // The connection's local TMAX rule, MMAX, TIME_QUEUE (seconds a block may
  // wait for room on the host queue) and ROL == "MCAS".
  const int tmax_;
  const int mmax_;
  const int time_queue_;
  const bool es_mcas_;
  bool primero_ = true;
  bool rechazada_ = false;  // a unit was refused (bad length, larger than MMAX)
  LecturaPendiente leido_;  // what the client sent and is not yet forwarded
  std::vector<unsigned char> bloque_;
  size_t bloque_len_ = 0;
  EsperaTmax espera_;  // the TMAX clock of an aggregated block
  // [0]: this thread's; while the relay runs, relay thread i uses [i] (and
  // this thread none).
  std::vector<std::unique_ptr<Codificador>> codificadores_;
  // Encoded blocks waiting to be sent: [0] this thread's; while the relay
  // runs, one per slot of the relay.
  std::vector<ArmadorBloques::Salida> salidas_;
  // Encodes the gathered blocks on threads of their own, side by side, and
  // sends them in order (only codifica and envia_codificado run there; they
  // alone use codificadores_, salidas_ and entrega_ while the relay runs). Null
  // before the first block and when blocks are sent from this thread
  // (sin_relevo_).
  std::unique_ptr<RelevoBloques> relevo_;
  bool sin_relevo_ = false;
};
