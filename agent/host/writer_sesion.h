// WriterSesion - the session writer: one per accepted local client, made by
// the acceptor together with the client's local connection handler. It
// connects to the central host (starting at the address the connection's
// listener watcher last reached), starts the host reader on the same socket,
// then sends what the local reader puts on its queue until the session ends;
// a lost host connection is not re-established.
//
// What the record (WriterHost) and fixed-record (WriterHostFix) variants
// decide is gathered in the hooks below and in their RasgosWriter.
//
// Lifetime: the writer belongs to its session (VinculoSesion), which
// deletes it once both the writer's thread and the local handler have let
// go; the thread lets go when its svc() has returned.
#pragma once

#include <ace/Thread_Mutex.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "agent/host/tarea_host.h"
#include "agent/hilos/escucha_local.h"
#include "agent/hilos/interfaces.h"
#include "agent/hilos/salida_directa.h"
#include "agent/hilos/vinculo_sesion.h"

class ReaderHostBase;

class WriterSesion : public TareaHost,
                     public interface_conexion,
                     public interface_msg_queue,
                     public interface_close,
                     public interface_salida_directa {
 public:
  ~WriterSesion() override;

  // interface_conexion
  bool conectado() override { return enlace_.en_sesion(); }
  bool espera_sesion(int ms) override;
  void informar_conectado(unsigned rol) override;
  void informar_desconectado(unsigned rol) override;
  void informar_id(int id) override;
  int estado_reader() override;
  void informar_respuesta_7(bool encriptar) override {
    encriptar_.store(encriptar);
    respuesta_7_.store(true);
  }
  bool respuesta_7() override { return respuesta_7_.load(); }
  bool encriptar() override { return encriptar_.load(); }
  // interface_close: the local connection ended.
  int close() override;
  // interface_msg_queue: the queue the local reader fills.
  ColaMensajes* getMsgQueue() override { return msg_queue(); }
  // The local reader's direct sends to the host (enabled by the variants
  // that send data blocks unchanged, once the session is presented).
  SalidaDirecta* salida_directa() override { return &salida_host_; }

  int svc() override;
  // Framework hook run on the writer's thread after svc() has returned.
  int close(u_long flags) override;

  // The local handler is going away without having opened: a hang-up on
  // this writer's queue ends the session.
  void desvincula_local();
  // Blocks until the writer's thread has ended (at once if it never ran),
  // at most `ms` milliseconds (< 0: no bound). True when it has ended.
  bool espera_fin_hilo(int ms);

  // The local handler's queue, the acceptor that made the writer, the
  // session the thread lets go of when it ends, and the local connection id
  // (0 until informar_id).
  void set_local(interface_msg_queue* local_writer, EscuchaLocal* acceptor_2, VinculoSesion* sesion, int id);
  // Index (1..3) of the host address the next connect tries first.
  void set_indice_ip(int indice) { enlace_.set_indice_ip(indice); }

 protected:
  WriterSesion(const char* clase, const AjustesConexion& ajustes, short es_mcas, QOR::Com_TCP* com,
               const RasgosWriter& rasgos);

  // ---- hooks of the variants --------------------------------------------
  // Seconds of queue idleness after which a heartbeat is sent (0: never).
  virtual int intervalo_latido_config() { return 0; }
  // Sends a heartbeat (only called when intervalo_latido_config() > 0).
  virtual void envia_latido() {}
  // The first data block of a session: true when the hook consumed it (the
  // record writer presents itself with it instead of forwarding it).
  virtual bool primer_bloque(ACE_Message_Block* mb) { return false; }
  // The host reader of the variant (null on memory exhaustion).
  virtual ReaderHostBase* crea_reader() = 0;
  // On every pass of the loop: the daily window (the record writer marks the
  // agent out of its window).
  virtual void revisa_ventana();
  // Just before a data send.
  virtual void antes_de_enviar() {}
  // Whether the local reader may send data blocks to the host itself while
  // nothing waits on this queue (only where antes_de_enviar does nothing).
  virtual bool admite_envio_directo() const { return false; }

  // ---- shared operations -------------------------------------------------
  // Sends `n` bytes through com as one plain message; true on success.
  bool envia(const void* datos, size_t n);
  ACE_SOCK_Stream* stream() { return enlace_.stream(); }
  interface_msg_queue* local_writer() { return local_writer_; }
  // Stops and deletes the host reader, then closes a socket left open.
  void detiene_reader(const char* texto_detener, const char* texto_delete);
  // Waits up to `ms` for the host's reply to the presentation on this
  // session's connection; ends at once when the host reader has ended (no
  // reply will come), the writer is told to end or the agent to stop.
  void espera_respuesta(int ms);

  short es_mcas_;  // 1: data dumps show the bytes as EBCDIC (an MCAS connection)
  int intervalo_latido_ = 0;
  bool primer_mensaje_ = true;

 private:
  // Where the thread's loop goes next.
  enum class Paso { principal, decolar, salida_flush, salida };

  long flags_hilo() const override;
  void antes_de_activar() override;
  void activacion_fallida() override;
  void espera_hilo() override { espera_fin_hilo(-1); }
  void antes_de_desconectar() override { salida_host_.cierra(); }
  void al_desconectar() override { activo_ = false; }
  void termina_reader() override;
  void informa_desconexion() override { informar_desconectado(3); }

  // The host link is gone and is not re-established: the session ends.
  Paso termina_por_perdida();
  // Once connected: the listener closed, the handler's id, the host reader,
  // stale blocks dropped, the session opened.
  Paso abre_sesion();
  // The host reader has read its settings, or has already ended.
  static bool reader_listo(const ReaderHostBase* r);
  // Waits up to `ms` for reader_listo (shorter when the writer is told to
  // end or the agent to stop).
  void espera_reader(const ReaderHostBase* r, int ms);
  // Whether a wait of the writer is to end early: told to end, or a stop.
  bool cortar_espera() const;
  // One dequeue and what the block asks for.
  Paso decola();
  Paso envia_datos(ACE_Message_Block* mb);
  // Last step of the thread: the local handler and the acceptor are told.
  void final_cliente();
  // Releases a block taken from the queue (a data block of the local reader
  // stops counting as pending).
  void libera(ACE_Message_Block* mb);
  // In session and presented: the local reader's direct sends may start.
  void habilita_directo();
  // The heartbeat wait has run out: true when the heartbeat is due, false
  // when data went directly during the interval (`plazo` is then moved to
  // the end of the interval counted from that send).
  bool latido_vencido(ACE_Time_Value& plazo);

  ACE_Thread_Mutex lock_;  // roles_, reader_
  unsigned roles_ = 0;
  ReaderHostBase* reader_ = nullptr;
  EscuchaLocal* acceptor_2_ = nullptr;
  interface_msg_queue* local_writer_ = nullptr;
  // Its queue, taken when the session is built (the handler's destructor
  // waits for this writer's thread, so the queue outlives every use).
  ColaMensajes* cola_local_ = nullptr;
  int reintentos_ = 0;   // failed dequeues still tolerated
  bool inmediato_ = true;  // connect at once (false: the link was lost)
  std::vector<ACE_Message_Block*> lote_;
  // The local reader's direct path to the host socket. Closed by
  // desconectar before the socket is shut; the writer's own sends that are
  // not the reader's blocks (presentation, heartbeat) hold its lock.
  SalidaDirecta salida_host_;

  // Lifetime: the session the thread lets go of, and the thread's end.
  VinculoSesion* sesion_ = nullptr;
  std::mutex fin_mtx_;
  std::condition_variable fin_cv_;
  bool hilo_terminado_ = true;

  // The host's reply on this session's link (informar_respuesta_7):
  // encriptar_ is stored before respuesta_7_, so a task that sees the reply
  // taken sees that reply's flag.
  std::atomic<bool> respuesta_7_{false};
  std::atomic<bool> encriptar_{false};
};
