// WriterSesion - the session writer: one per accepted local client, built by
// its session (Sesion) together with the client's local connection handler.
// It connects to the central host (starting at the address the connection's
// listener watcher last reached), starts the host reader on the same socket,
// then sends what the local reader puts on its queue until the session ends;
// a lost host connection is not re-established.
//
// Its steps, each in its own place:
//  - opening the session (abre_sesion, apertura_sesion.cpp): the listener,
//    the handler's id, the host reader (ReaderDeSesion), stale blocks;
//  - the send loop (svc, decola): the dequeue with its heartbeat clock
//    (LatidoHost);
//  - the sends (envio_sesion.cpp): the batching of waiting data blocks
//    (LoteHost), the presentation, the heartbeat;
//  - the end (final_cliente): the handler and the acceptor are told; the
//    thread's end itself belongs to the session (VinculoSesion).
//
// What the record (WriterHost) and fixed-record (WriterHostFix) writers do
// differently is the strategy the writer holds (EstrategiaWriter,
// estrategia_writer.h): the values its steps read (trace texts, heartbeat,
// how a session opens) and the few steps of its own (the presentation, the
// host reader's class, the daily window's check, what precedes a send).
//
// Lifetime: the writer belongs to its session, which deletes it once both
// the writer's thread and the local handler have let go; the thread lets go
// when its svc() has returned.
#pragma once

#include <atomic>
#include <memory>

#include "agent/host/estrategia_writer.h"
#include "agent/host/latido_host.h"
#include "agent/host/lote_host.h"
#include "agent/host/reader_de_sesion.h"
#include "agent/host/tarea_host.h"
#include "agent/hilos/escucha_local.h"
#include "agent/hilos/interfaces.h"
#include "agent/hilos/salida_directa.h"
#include "agent/hilos/vinculo_sesion.h"

class PresentacionHost;

class WriterSesion : public TareaHost,
                     public interface_conexion,
                     public interface_msg_queue {
 public:
  // `estrategia` is the variant the writer runs; `ajustes` are the
  // connection's settings; `es_mcas` 1 when data dumps show the bytes as
  // EBCDIC; `com` is the writer's own message layer object (owned; one is
  // made when null); `sesion` is the session the writer belongs to,
  // `acceptor` the acceptor that made it.
  WriterSesion(std::unique_ptr<EstrategiaWriter> estrategia, const AjustesConexion& ajustes, short es_mcas,
               QOR::Com_TCP* com, VinculoSesion& sesion, EscuchaLocal* acceptor);
  ~WriterSesion() override;

  // interface_conexion
  bool conectado() override { return hilo_.enlace_.en_sesion(); }
  bool espera_sesion(int ms) override;
  void informar_conectado(unsigned rol) override;
  void informar_desconectado(unsigned rol) override { hilo_.traza_desconectado(rol); }
  void informar_id(int id) override;
  void informar_respuesta_7(bool encriptar) override {
    encriptar_.store(encriptar);
    respuesta_7_.store(true);
  }
  bool respuesta_7() override { return respuesta_7_.load(); }
  bool encriptar() override { return encriptar_.load(); }
  // interface_msg_queue: the queue the local reader fills.
  ColaMensajes* getMsgQueue() override { return hilo_.msg_queue(); }
  // The local reader's direct sends to the host (enabled once the session
  // is open and, where the strategy has a presentation, presented).
  SalidaDirecta* salida_directa() override { return &salida_host_; }

  int svc() override;

  // The client's local connection ended: the writer leaves its loop.
  void termina_sesion();
  // The local handler is going away without having opened: a hang-up on
  // this writer's queue ends the session.
  void desvincula_local();

  // The local handler (its queue is the one the host reader fills). The
  // handler is built after the writer, with the writer, so it is handed in
  // here, before the session starts.
  void set_handler(interface_msg_queue* local_writer);
  // Index (1..3) of the host address the next connect tries first.
  void set_indice_ip(int indice) { hilo_.enlace_.set_indice_ip(indice); }

 private:
  // Where the thread's loop goes next.
  enum class Paso { principal, decolar, salida_flush, salida };
  // The trace lines that follow a reader stop of the send loop.
  static constexpr const char* READER_DETENER = "%s::svc()=>>reader detener ...\n";
  static constexpr const char* READER_DELETE = "%s::svc()=>>reader delete ...\n";

  // Before the thread starts: what the presentation carries is read.
  void prepara_inicio() override;
  void antes_de_desconectar() override { salida_host_.cierra(); }
  void al_desconectar() override { hilo_.activo_ = false; }
  void termina_reader() override;

  // The host link is gone and is not re-established: the session ends.
  Paso termina_por_perdida();
  // Once connected: the listener suspended, the handler's id, the host
  // reader, stale blocks dropped, the session opened (apertura_sesion.cpp).
  Paso abre_sesion();
  // The host reader could not start: the writer connects again or ends.
  Paso reader_fallido();
  // Drops the blocks queued before the session opened; a hang-up or a
  // reader error among them ends the writer. False when the link went.
  bool descarta_previos();
  // Whether a wait of the writer is to end early: told to end, or a stop.
  bool cortar_espera() const;
  // One dequeue and what the block asks for.
  Paso decola();
  // The sends to the host (envio_sesion.cpp): the data blocks waiting, sent
  // together (or, first of all, the presentation made of the first one).
  Paso envia_datos(ACE_Message_Block* mb);
  // Sends the heartbeat (only with a heartbeat interval).
  void envia_latido();
  // Sends the presentation built from the session's first data block:
  // true when sent (false, and the block is dropped, when the block cannot
  // present the writer or the send failed).
  bool presenta(const ACE_Message_Block& primero);
  // Sends `n` bytes through com as one plain message; true on success.
  bool envia(const void* datos, size_t n);
  // After a step of the loop: on to the next pass, or out.
  Paso sigue();
  // Last step of the thread: the local handler and the acceptor are told.
  void final_cliente();
  // Releases a block taken from the queue (a data block of the local reader
  // stops counting as pending).
  void libera(ACE_Message_Block* mb);
  // In session and presented: the local reader may send data blocks to the
  // host itself while nothing it queued waits on this queue.
  void habilita_directo();

  const std::unique_ptr<EstrategiaWriter> estrategia_;
  // The strategy's presentation (null: none; data blocks go unchanged).
  PresentacionHost* const presentacion_;
  const short es_mcas_;  // 1: data dumps show the bytes as EBCDIC (an MCAS connection)
  bool primer_mensaje_ = true;  // the session is not presented yet
  ReaderDeSesion reader_;
  EscuchaLocal* const acceptor_2_;
  interface_msg_queue* local_writer_ = nullptr;
  // Its queue, taken when the session is built (the handler's destructor
  // waits for this writer's thread, so the queue outlives every use).
  ColaMensajes* cola_local_ = nullptr;
  int reintentos_ = 0;     // failed dequeues still tolerated
  bool inmediato_ = true;  // connect at once (false: the link was lost)
  // The local reader's direct path to the host socket. Closed by
  // desconectar before the socket is shut; the writer's own sends that are
  // not the reader's blocks (presentation, heartbeat) hold its lock.
  SalidaDirecta salida_host_;
  LatidoHost latido_;
  LoteHost lote_;

  // The host's reply on this session's link (informar_respuesta_7):
  // encriptar_ is stored before respuesta_7_, so a task that sees the reply
  // taken sees that reply's flag.
  std::atomic<bool> respuesta_7_{false};
  std::atomic<bool> encriptar_{false};
};

// The session writer that runs a strategy of class ESTRATEGIA, built by its
// session as the acceptor asks (WriterHost, WriterHostFix).
template <class ESTRATEGIA>
class WriterCon final : public WriterSesion {
 public:
  // As WriterSesion.
  WriterCon(const AjustesConexion& ajustes, short es_mcas, QOR::Com_TCP* com, VinculoSesion& sesion,
            EscuchaLocal* acceptor)
      : WriterSesion(std::make_unique<ESTRATEGIA>(), ajustes, es_mcas, com, sesion, acceptor) {}
};
