// WriterHostBase - what every host writer shares: the task that owns one TCP
// connection from the agent to the central host, in one of two modes fixed
// at creation:
//  - listener-owning (acceptor_1 set; one per configured connection, made by
//    the main task): proves the host reachable, opens the local listener,
//    drops the host connection and watches the listener, again and again;
//  - client mode (acceptor_2 set; one per accepted local client, made by the
//    acceptor): holds that client's host session, sends what the local reader
//    queues, and ends with it.
//
// Shared here: address rotation over IP_ZEV_1..3, conectar/desconectar with
// the daily-window check, the thread's loop in both modes, the dequeue and
// dispatch step, the end sequences, the lifetime of a client-mode writer
// (Vinculo_Sesion: deleted by whichever of its thread and its local handler
// lets go last) and the interfaces the local side calls.
//
// What a variant decides is gathered in the hooks below (the record writer
// WriterHost: KOR.id, the presentation from the first data block, the
// heartbeat, the ReaderHost; the fixed-record WriterHostFix: the window
// sleep, the 60-second listener watch, the ReaderHostFix) and in its
// Rasgos_Writer (the differing trace texts and switches of the shared loop).
//
// Socket ownership: the writer's thread connects and writes; the host reader
// reads the same socket. desconectar() shuts both directions at once (so a
// blocked read returns) but the handle is closed only once the host reader
// has been stopped, so the reader never reads from a reused handle.
#pragma once

#include <ace/INET_Addr.h>
#include <ace/SOCK_Stream.h>
#include <ace/Task.h>
#include <ace/Thread_Mutex.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "agent/host/rasgos_writer.h"
#include "agent/local/escucha_local.h"
#include "agent/local/interfaces.h"
#include "agent/local/vinculo_sesion.h"
#include "libqor/com/com_tcp.h"
#include "libqor/task/wait_for_thread_activated.h"

class ReaderHostBase;

class WriterHostBase : public ACE_Task<ACE_MT_SYNCH>,
                       public interface_conexion,
                       public interface_msg_queue,
                       public QOR::Wait_For_Thread_Activated,
                       public interface_Writers,
                       public interface_close,
                       public Vinculo_Sesion {
 public:
  ~WriterHostBase() override;

  // interface_conexion
  bool conectado() override { return conectado_.load() && sesion_.load(); }
  void informar_conectado(unsigned rol) override;
  void informar_desconectado(unsigned rol) override;
  void informar_id(int id) override;
  int estado_reader() override;
  // interface_Writers
  int iniciar() override;
  int detener() override;
  // interface_close: the local connection of a client-mode writer ended.
  int close() override;
  // interface_msg_queue: the queue the local reader fills.
  Cola_Mensajes* getMsgQueue() override { return msg_queue(); }

  int svc() override;
  // Framework hook run on the writer's thread after svc() has returned.
  int close(u_long flags) override;

  // Vinculo_Sesion (client mode)
  void desvincula_local() override;
  void espera_fin_hilo() override;
  void soltar() override;

  // Listener-owning mode: the listener this writer owns.
  void set_acceptor_1(Escucha_Local* acceptor) { acceptor_1_ = acceptor; }
  // Client mode: the local handler's queue, the acceptor that made the writer
  // and the local connection id (0 until informar_id).
  void set_local(interface_msg_queue* local_writer, Escucha_Local* acceptor_2, int id);
  // Index (1..3) of the address of the last successful connect, 0 when none.
  int indice_ip_alcanzado() const { return indice_ip_ok_.load(); }
  // Index (1..3) the next connect tries first.
  void set_indice_ip(int indice) {
    if (indice >= 1 && indice <= 3) indice_ip_ = static_cast<short>(indice);
  }

  int get_id() const { return id_.load(); }

 protected:
  WriterHostBase(const char* clase, int indice_conexion, short es_mcas, QOR::Com_TCP* com,
                 const Rasgos_Writer& rasgos = RASGOS_WRITER_REGISTRO);

  // ---- hooks of the variants --------------------------------------------
  // Extra preparation in iniciar(), before the thread starts.
  virtual void prepara_inicio() {}
  // Seconds of queue idleness after which a heartbeat is sent (0: never).
  virtual int intervalo_latido_config() { return 0; }
  // Sends a heartbeat (only called when intervalo_latido_config() > 0).
  virtual void envia_latido() {}
  // The first data block of a session: true when the hook consumed it (the
  // record writer presents itself with it instead of forwarding it).
  virtual bool primer_bloque(ACE_Message_Block* mb) { return false; }
  // The host reader of the variant (null on memory exhaustion).
  virtual ReaderHostBase* crea_reader() = 0;
  // Main loop step 2, on every pass: the daily window. The record writer
  // marks the agent out of its window and, listener-owning, closes an idle
  // listener and ends the process.
  virtual void revisa_ventana();
  // Listener-owning mode, once the listener is open and the host connection
  // dropped: watches the listener until it must be reopened (the record
  // writer: every 5 s, until the clients that came have all gone).
  virtual void vigila();
  // Just before a data send.
  virtual void antes_de_enviar() {}

  // ---- shared operations -------------------------------------------------
  // Local time of day in seconds since midnight (refreshed once a second).
  static int segundos_hoy();
  void set_host_address();
  int conectar();
  void desconectar();
  // Sends `n` bytes through com as one plain message; true on success.
  bool envia(const void* datos, size_t n);
  ACE_SOCK_Stream* stream() { return &stream_; }
  interface_msg_queue* local_writer() { return local_writer_; }
  // Stops and deletes the host reader, then closes a socket left open.
  void detiene_reader(const char* texto_detener, const char* texto_delete);
  // Sleeps `segundos` in small steps; false when salir (or, with
  // `corta_con_parada`, a stop request) cut it short.
  bool duerme(int segundos, bool corta_con_parada);
  // Listener-owning mode: the listener this writer owns.
  Escucha_Local* acceptor_1() const { return acceptor_1_; }
  // Marks the host link down without touching the socket.
  void sin_conexion() { conectado_ = false; }
  bool host_conectado() const { return conectado_.load(); }

  const Rasgos_Writer& r_;

  char nombre_[32] = {};
  char clase_[16] = {};
  int indice_conexion_;
  short es_mcas_;
  char seccion_[32] = {};
  char puerto_target_[6] = "00000";
  std::unique_ptr<QOR::Com_TCP> com_;
  ReaderHostBase* reader_ = nullptr;
  std::atomic<bool> salir_{false};
  std::atomic<bool> activo_{false};
  bool desconectado_ = false;
  int intervalo_latido_ = 0;
  int desde_ = 28800;
  int hasta_ = 72000;
  bool primer_mensaje_ = true;

 private:
  enum class Paso { principal, decolar, salida_flush, salida };

  bool modo_escucha() const { return acceptor_1_ != nullptr; }
  Paso espera_reconexion();
  Paso modo_cliente();
  void vigila_escucha();
  Paso decola();
  Paso envia_datos(ACE_Message_Block* mb);
  void final_cliente();
  void renombra();

  ACE_INET_Addr addr_;
  ACE_SOCK_Stream stream_;
  ACE_Thread_Mutex lock_;
  unsigned roles_ = 0;
  std::atomic<bool> conectado_{false};
  std::atomic<bool> sesion_{false};
  std::atomic<int> id_{0};
  int id_nombre_ = -1;
  short indice_ip_ = 1;
  short indice_ip_usado_ = 1;
  std::atomic<int> indice_ip_ok_{0};
  bool reader_vivo_ = false;       // under lock_: a reader may still read the socket
  bool cierre_pendiente_ = false;  // under lock_: shut down, close after the reader
  Escucha_Local* acceptor_1_ = nullptr;
  Escucha_Local* acceptor_2_ = nullptr;
  interface_msg_queue* local_writer_ = nullptr;
  // Its queue, taken when the session is built (the handler's destructor
  // waits for this writer's thread, so the queue outlives every use).
  Cola_Mensajes* cola_local_ = nullptr;
  int reintentos_ = 0;
  bool inmediato_ = true;
  std::vector<ACE_Message_Block*> lote_;

  // Lifetime of a client-mode writer.
  std::atomic<int> referencias_{1};
  std::mutex fin_mtx_;
  std::condition_variable fin_cv_;
  bool hilo_terminado_ = true;
};
