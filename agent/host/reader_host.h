// ReaderHost - the host reader of ordinary (record) connections: reads what
// the central host sends on one host connection and hands it to the local
// connection handler: one unit per data block, or, below the per-unit trace
// level, the consecutive records of one read (or of one expanded block) in
// one data block.
//
//  - REGZEV_Read takes everything pending into a 512-KiB buffer; an unfinished
//    unit stays at its front for the next read (TMAX paces the reads while a
//    remainder waits);
//  - host heartbeats are dropped wherever they appear, also when data follows
//    them in the same read;
//  - the reply to the presentation (message 0007) is handled and not
//    delivered: session number into KOR.id, the reply and its enciphering
//    flag recorded for this session on its writer, and the session key
//    derived once for the process and published whole before that record;
//  - blocks of type 3 are deciphered (when the reply asked for it) and
//    decompressed, and each of their records delivered; every other unit
//    (records, blocks of type 1 and 2) goes unchanged;
//  - below the per-unit trace level, records are written to the client by
//    this thread while nothing waits on the local queue (SalidaDirecta);
//  - each unit waits up to TIME_QUEUE seconds for room on the local queue
//    (the host then waits on TCP); a queue full that long ends the reader,
//    and every end sends the hang-up.
#pragma once

#include <memory>

#include "agent/host/reader_host_base.h"
#include "agent/proto/expansor_bloques.h"
#include "agent/proto/lectura_pendiente.h"
#include "agent/hilos/salida_directa.h"
#include "agent/proto/tramo_unidades.h"

class ReaderHost : public ReaderHostBase {
 public:
  static constexpr size_t TAMANO_BUFFER = 0x80000;

  // As ReaderHostBase.
  ReaderHost(ACE_SOCK_Stream* stream, const AjustesConexion& ajustes, interface_msg_queue* local_writer,
             interface_conexion* writer);

  int svc() override;

  const char* sesion_nro() const { return sesion_nro_; }

 private:
  // 0 go on, -1 end the reader.
  int procesa();
  // One data block of n bytes (one unit, or consecutive records) on the local
  // handler's queue, waiting up to TIME_QUEUE seconds for room.
  int entrega(const unsigned char* p, size_t n, bool de_bloque);
  // Delivers the gathered records, if any, and empties the run: straight to
  // the client when nothing waits for the handler, else queued.
  int entrega_tramo(TramoUnidades& tramo, bool de_bloque);
  // The end of a failed entrega_ step (logged). -1.
  int fallo_entrega(EntregaDirecta::Resultado r, bool de_bloque);
  int expande(const unsigned char* p, size_t n);
  int respuesta_7(const unsigned char* p, size_t n);
  int graba_sesion();

  char sesion_nro_[11] = {};
  // The connection's host TMAX rule and MMAX.
  const int tmax_;
  const int mmax_;
  bool clave_cargada_ = false;
  bool respuesta_vista_ = false;
  LecturaPendiente leido_;  // what the host sent and is not yet delivered
  std::unique_ptr<ExpansorBloques> expansor_;
  // Records for the client: straight to it through the local handler's
  // direct path while nothing waits on the handler's queue, else queued.
  EntregaDirecta entrega_;
};
