// SalidaDirecta - lets the thread that produces data for a socket write it
// there itself, with one non-blocking gathered send, when nothing it handed
// to the socket's writer thread is still waiting or being written. That saves
// the queue hand-off (a wake-up and a context switch) on an idle link; what
// cannot go at once is queued as before, and the writer thread keeps the
// time-outs, retries, log lines and the end of the session.
//
// Order is kept by a count of the data blocks the producer queued that the
// writer has not finished with: the producer marks a block (marca) before it
// enqueues it, the writer unmarks it (termina) once its write has ended or the
// block was dropped, and a direct send is only tried at a count of 0. Each
// queue has a single producer, so once the count is 0 nothing queued by it can
// be ahead of the direct send.
//
// The writer closes the socket only after cierra(), which waits for a direct
// send in progress and refuses all later ones: a producer never writes to a
// closed, possibly reused, descriptor. The writer's own sends that are not
// marked blocks (heartbeats, a presentation) hold cerrojo() so that they never
// interleave with a direct send.
#pragma once

#include <ace/Message_Block.h>
#include <sys/uio.h>

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>

#include "agent/hilos/aviso.h"
#include "agent/hilos/interfaces.h"
#include "agent/proto/bloque_mensaje.h"

class SalidaDirecta {
 public:
  // Self flag of a block counted by marca.
  static constexpr ACE_Message_Block::Message_Flags CONTADO = ACE_Message_Block::USER_FLAGS;
  // Self flag of a data block made of plain bytes that go to the peer as they
  // are (the rest of a unit cut by a partial direct send: its first bytes
  // are not a unit's prefix).
  static constexpr ACE_Message_Block::Message_Flags BYTES_PLANOS = ACE_Message_Block::USER_FLAGS << 1;

  // Results of envia.
  enum Resultado {
    ENVIADO = 0,    // `enviados` bytes went (possibly fewer than offered, 0 on a full socket)
    RECHAZADO = 1,  // not tried: closed, not enabled, queue deactivated, blocks pending
    FALLO = 2,      // the send failed: nothing went, the writer is to find and report it
  };

  // Direct sends on `h` become possible; `cola` is the writer's queue (a
  // deactivated queue refuses them). Until then every envia is refused. A
  // writer that connects again after cierra() calls it with the new socket.
  void habilita(ACE_HANDLE h, ColaMensajes* cola);
  // Refuses every later direct send (until habilita) and waits for one in
  // progress. Called by the writer before it shuts or closes the socket.
  void cierra();
  bool cerrada();
  // Producer: waits up to `ms` for habilita (the writer calls it when the
  // link is ready for the producer's data). True when enabled.
  bool espera_habilitada(int ms);

  // Producer: `mb` is about to be queued for the writer.
  void marca(ACE_Message_Block* mb);
  // Writer: its dealings with `mb` have ended (written, failed or dropped);
  // a block not marked is left alone.
  void termina(ACE_Message_Block* mb);
  // Marked blocks the writer has not finished with.
  int pendientes() const { return pendientes_.load(std::memory_order_acquire); }
  // Producer: waits up to `ms` until the writer has finished with every
  // marked block, or `cortar` is set (whoever sets it calls despierta()).
  // True when nothing is pending.
  bool espera_sin_pendientes(int ms, const std::atomic<bool>& cortar) {
    vacia_.espera(ms, [this, &cortar] { return pendientes() == 0 || cortar.load(); });
    return pendientes() == 0;
  }
  // Wakes espera_sin_pendientes to look at its `cortar` again.
  void despierta() { vacia_.avisa(); }

  // One non-blocking gathered send of `cuantas` pieces, when allowed.
  Resultado envia(const iovec* piezas, int cuantas, size_t& enviados);
  // The bytes of [p, p + n) that went directly (0 when not allowed or on a
  // failure, which the writer then meets and reports).
  size_t envia(const void* p, size_t n);

  // Held by the writer around a send of its own that is not a marked block.
  std::mutex& cerrojo() { return mtx_; }

  // Monotonic milliseconds of the last direct send that moved bytes (0:
  // none yet).
  long long ultimo_envio_ms() const { return ultimo_envio_ms_.load(std::memory_order_relaxed); }
  static long long ahora_ms();

 private:
  std::mutex mtx_;
  std::condition_variable habilitada_cv_;   // habilita() wakes espera_habilitada()
  ACE_HANDLE handle_ = ACE_INVALID_HANDLE;  // under mtx_
  ColaMensajes* cola_ = nullptr;            // under mtx_
  bool habilitada_ = false;                 // under mtx_
  bool cerrada_ = false;                    // under mtx_
  std::atomic<int> pendientes_{0};
  Aviso vacia_;  // termina() brought pendientes_ to 0, or despierta()
  std::atomic<long long> ultimo_envio_ms_{0};
};

// EntregaDirecta - the producer's one step towards a writer that may own a
// SalidaDirecta: send straight to the peer when allowed, else (or what did not
// go) make a data block, mark it and queue it for the writer. The local
// readers hand their data to the session writer this way, the host reader to
// the local handler.
class EntregaDirecta {
 public:
  enum Resultado {
    HECHO = 0,        // sent, or queued
    SIN_MEMORIA = 1,  // the data block could not be made
    RECHAZADO = 2,    // the queue refused the block (agent/hilos/cola.h)
  };
  // Deadline of encola that waits until there is room (encola_o_espera);
  // any other value is seconds, as configured (TIME_QUEUE).
  static constexpr int SIN_PLAZO = std::numeric_limits<int>::min();

  // `salida`: the writer's direct path (null: everything is queued); `cola`:
  // the writer's queue; `enviados`: a counter of the bytes sent directly
  // (null: none).
  EntregaDirecta(SalidaDirecta* salida, ColaMensajes* cola, std::atomic<uint64_t>* enviados = nullptr)
      : salida_(salida), cola_(cola), enviados_(enviados) {}

  // The bytes of [p, p + n) written to the peer directly (0 when not allowed
  // or when the send failed: the writer meets and reports that).
  size_t directo(const void* p, size_t n);

  // Makes [p, p + n) a data block (`planos`: plain bytes, the rest of a unit
  // cut by a direct send), lets `antes` see it (the caller's trace lines),
  // marks it and queues it: within `plazo_s` seconds of room, or with
  // SIN_PLAZO until there is room.
  template <class F>
  Resultado encola(const void* p, size_t n, int plazo_s, bool planos, F&& antes) {
    Bloque b = crea_bloque_datos(p, n);
    if (!b) return SIN_MEMORIA;
    if (planos) b->set_self_flags(SalidaDirecta::BYTES_PLANOS);
    antes(b);
    return encola(b, plazo_s);
  }
  Resultado encola(const void* p, size_t n, int plazo_s) {
    return encola(p, n, plazo_s, false, [](Bloque&) {});
  }
  // Marks the block `b` and queues it as above.
  Resultado encola(Bloque& b, int plazo_s);

  // directo, then encola for what did not go (the rest of a cut send as
  // plain bytes); `antes` sees a block only when one is made.
  template <class F>
  Resultado entrega(const void* p, size_t n, int plazo_s, F&& antes) {
    const size_t ido = directo(p, n);
    if (ido == n) return HECHO;
    return encola(static_cast<const unsigned char*>(p) + ido, n - ido, plazo_s, ido > 0, antes);
  }
  Resultado entrega(const void* p, size_t n, int plazo_s) {
    return entrega(p, n, plazo_s, [](Bloque&) {});
  }

  ColaMensajes* cola() const { return cola_; }
  SalidaDirecta* salida() const { return salida_; }

 private:
  SalidaDirecta* salida_;
  ColaMensajes* cola_;
  std::atomic<uint64_t>* enviados_;
};
