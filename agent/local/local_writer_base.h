// LocalWriterBase - what every local connection handler shares. One handler
// exists per accepted local client; it owns the client's socket.
//
//  - open(): prepares the socket (options of the variant), sets its queue's
//    water marks, takes the client's port as its id (and tells the host
//    writer), creates and starts the local reader, then starts its own thread
//    (detached: when svc() returns, the framework's close hands the handler
//    to its session, which deletes it).
//  - the loop that takes what the host side queued (atiende_cola): a hang-up
//    ends it, a data block goes to the variant, every block is released;
//  - the decompression of the host's blocks of records (descomprime);
//  - the writes to the client with the send time-out (escribe): partial
//    writes are resumed where they stopped, time-outs are retried as the
//    caller says (without limit, or a number of attempts);
//  - the end of a handler (cierre_conexion): direct sends refused, both
//    directions of the socket shut, the local reader stopped, the socket
//    closed;
//  - the destructor (run by the session): stops the reader if still there,
//    asks the host writer to end when the handler never opened, and waits
//    for the writer's thread, so that nothing can still be put on this
//    handler's queue.
//
// The variants (LocalWriter, LocalWriterFix) give their own svc(), how they
// wait for the next block and what they do with a data block, the socket
// options, the reader they create and the texts that differ; their framing
// (Entramado) gives the socket's mode and what the shared gathered write of
// plain units logs.
#pragma once

#include <ace/SOCK_Stream.h>
#include <ace/Svc_Handler.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "agent/local/local_reader_base.h"
#include "agent/config/ajustes_conexion.h"
#include "agent/hilos/interfaces.h"
#include "agent/hilos/salida_directa.h"
#include "agent/hilos/vinculo_sesion.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/proto/entramado.h"
#include "agent/proto/expansor_bloques.h"
#include "libqor/task/wait_for_thread_activated.h"

class LocalWriterBase : public ACE_Svc_Handler<ACE_SOCK_STREAM, ACE_MT_SYNCH>,
                        public interface_msg_queue,
                        public QOR::Wait_For_Thread_Activated {
 public:
  ~LocalWriterBase() override;

  // Called by the framework when the acceptor activates the handler.
  int open(void* acceptor) override;
  ColaMensajes* getMsgQueue() override { return msg_queue(); }
  // The host reader's direct sends to the client (enabled by the variant
  // that writes plain units unchanged).
  SalidaDirecta* salida_directa() override { return &salida_; }

  // The acceptor's listening port (set before open).
  void set_puerto_local(int puerto) { puerto_local_ = puerto; }
  // The session that owns the handler (and deletes it once it is closed).
  void set_vinculo(VinculoSesion* vinculo) { vinculo_ = vinculo; }
  // Framework hook when the handler is closed (its thread ended, or it never
  // opened): a handler that belongs to a session is handed to it.
  int handle_close(ACE_HANDLE h = ACE_INVALID_HANDLE, ACE_Reactor_Mask m = ACE_Event_Handler::ALL_EVENTS_MASK) override;

  const char* nombre() const { return nombre_; }
  int id() const { return id_; }
  // The session's host writer.
  interface_conexion* conexion() const { return conexion_; }

 protected:
  // `clase` is the name prefix; `escritor` the session writer (its link
  // state, and the queue the local reader fills); `ajustes` the connection's
  // settings.
  LocalWriterBase(const char* clase, interface_conexion* escritor, const AjustesConexion& ajustes);

  // What the variant's wait for the next block came to.
  enum class Toma {
    bloque,       // `mb` holds the next block
    otra_vuelta,  // nothing taken: wait again
    mira_lector,  // nothing taken: wait again while the local reader runs
    fin,          // the handler ends
  };
  // The variant's wait for the next block of its queue.
  virtual Toma toma(ACE_Message_Block*& mb) = 0;
  // A data block for the client. False: the handler ends.
  virtual bool atiende_datos(ACE_Message_Block* mb) = 0;
  // A hang-up arrived: what the variant still writes first.
  virtual void antes_de_colgar() {}
  // After each block: whether the handler goes on (while its local reader
  // runs).
  virtual bool sigue() { return hilos_reader() != 0; }
  // The handler's loop over its queue: toma, then a hang-up ends it
  // (antes_de_colgar, "DESCONECTANDO"), a data block goes to atiende_datos,
  // any other block is dropped; each block is released (and unmarked) after.
  void atiende_cola();
  // The untimed wait of toma: fin (logged) when the queue fails.
  Toma toma_sin_plazo(ACE_Message_Block*& mb);

  // How a variant reports a host block's decompression.
  struct TextosDescompresion {
    int nivel_ok;           // level of "info DESCOMPRESION OK length actual %d"
    const char* excesivo;   // LARGO_EXCESIVO (name, total, local port)
    const char* error;      // any other failure (name, local port)
    bool vuelca;            // the block and its payload dumped before `error`
  };
  // The block's line as it arrives: "info DESCOMPRESION OK length antes"
  // (type 1) or "info DESENCRIPCION OK length antes" at `nivel`.
  void anota_bloque(unsigned char tipo, uint32_t largo, int nivel);
  // Decompresses the payload [datos, datos + largo) of the host block
  // [p, p + n), at most `maximo` bytes, into `registros` (expansor_'s
  // buffer) and `total`. False (logged as `t` says) on failure.
  bool descomprime(const unsigned char* p, size_t n, const unsigned char* datos, uint32_t largo, uint32_t maximo,
                   const TextosDescompresion& t, const unsigned char*& registros, uint32_t& total);

  // Socket options applied by open (the record handler's set; for the
  // fixed-record one only the mode its framing reads in).
  virtual void aplica_opciones_socket() {
    if (entramado_->socket_no_bloqueante) peer().enable(ACE_NONBLOCK);
  }
  // The reader of the variant (null on memory exhaustion, logged by caller).
  virtual LocalReaderBase* crea_reader() = 0;

  // Writes n bytes with the send time-out of `timeout_s` seconds (0: none).
  // A time-out or would-block is retried (logging "%s=>TIMEOUT EN ESCRITURA
  // ..REINTENTANDO" at `nivel_reintento`) up to `intentos` attempts in all,
  // or without limit when `intentos` is 0; after the last one logs "SUPERO
  // 10 REINTENTOS". 0 when all bytes went, -1 otherwise (errno kept).
  // A deactivated queue (the host reader gave up on this client) ends the
  // write at once with ESHUTDOWN.
  int escribe(const void* datos, size_t n, int timeout_s, int intentos, int nivel_reintento);
  // As escribe; a failure is logged (level 0) with `texto_error`, which takes
  // the name, the handle, the error twice and the local port (a text may
  // leave out the port). True when all bytes went.
  bool escribe_o_anota(const void* datos, size_t n, int timeout_s, int intentos, int nivel_reintento,
                       const char* texto_error);
  // As escribe, for `cuantas` pieces sent back to back with gathered writes
  // (the pieces are advanced as they go).
  int escribe_v(iovec* piezas, int cuantas, int timeout_s, int intentos, int nivel_reintento);

  // Whether the data block `mb` goes to the client as it is: plain units, or
  // the rest of a unit cut by a direct send (which may start anywhere), not
  // a block of records (byte 4 is 1, 2 or 3).
  static bool es_plana(const ACE_Message_Block* mb);
  // Writes the plain data block `mb` (kept by the caller) and the plain data
  // blocks already waiting behind it on the queue, in order and unchanged,
  // with one gathered write of at most `max_bytes` (and `max_piezas` blocks,
  // 0: no limit); nothing waits for more to arrive. The framing's line of
  // each unit reaches the log thread before the write. Time-outs are
  // retried without limit. 0 when all went, -1 (logged) otherwise.
  int envia_planas(ACE_Message_Block* mb, size_t max_bytes, size_t max_piezas, int timeout_s);

  // Waits until the socket takes data: 1 ready, 0 the time-out of
  // `timeout_s` seconds (0: none) passed, -1 error or deactivated queue.
  int espera_escritura(ACE_HANDLE h, int timeout_s);
  // Whether the host reader deactivated this handler's queue.
  bool cola_desactivada();

  // Refuses further direct sends, shuts both directions, stops the local
  // reader, closes the socket.
  void cierre_conexion();
  // Thread count of the local reader (0 when there is none).
  int hilos_reader();

  char clase_[16] = {};
  char nombre_[32] = {};
  interface_conexion* conexion_;
  const AjustesConexion ajustes_;  // the connection's settings
  int id_ = 0;
  int puerto_local_ = 0;
  LocalReaderBase* reader_ = nullptr;
  VinculoSesion* vinculo_ = nullptr;
  bool abierto_ = false;
  // Outlives every use by the host reader: the destructor waits for the
  // session writer's thread, which stops that reader first.
  SalidaDirecta salida_;
  // open(): the handle line and the text of a reader that cannot be made.
  const char* texto_open_ = "%s::open H=%d ROL=%c Port=%d PortLocal=%d\n";
  const char* texto_sin_reader_ = "%s::Svc() badalloc ERROR new LocalReader %s\n";
  // How units are found in this connection's stream (the variant's kind).
  const Entramado* entramado_ = &ENTRAMADO_REGISTRO;
  // atiende_cola traces the release of each block (level 100).
  bool traza_liberacion_ = false;
  // Decodes the host's blocks of records (made by the variant's svc()).
  std::unique_ptr<ExpansorBloques> expansor_;

 private:
  // The line of a failed write to the client (see escribe_o_anota).
  void anota_error_envio(const char* texto, int error);

  // Data blocks taken from the queue for one gathered write (after the
  // first), and the pieces of that write.
  std::vector<Bloque> lote_;
  std::vector<iovec> piezas_;
};
