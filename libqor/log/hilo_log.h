// QOR::HiloLog - the hand-off of the asynchronous modes (LOGBUF 4 to 6): the
// callers' threads put each formatted line or dump, with its prefix, on a
// message queue, and one log thread takes them off in order and writes them
// to the ArchivoLog. Runs of lines gathered by a Lote on one thread travel as
// one entry. Marks put through the queue let a caller wait until everything
// it logged before is in the file (vacia).
//
//   LOGBUF  queue limit
//   4       high mark 1 byte: each put waits until the queue is empty
//   5       high mark 384000 bytes, low mark ACE's default 16384
//   6       high and low marks 384000 bytes
//
// In the synchronous modes it stays idle: no thread, no queue, no Lote.
#pragma once

#include <ace/Task.h>
#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <mutex>

#include "libqor/util/utilidades.h"

namespace QOR {

class ArchivoLog;

class HiloLog : public ACE_Task<ACE_MT_SYNCH> {
 public:
  // `lock` serialises the writes on callers' threads; a line that can no
  // longer be queued once closing has started is written under it.
  HiloLog(ArchivoLog& archivo, std::mutex& lock, int logbuf);
  ~HiloLog() override;

  bool asincrono() const { return asincrono_; }
  // True while lines go through the queue: an asynchronous mode and closing
  // not started.
  bool en_cola() const { return asincrono_ && !cerrando_.load(std::memory_order_acquire); }

  // Starts the log thread. 0 or -1.
  int arranca();
  // Queues a text line of `largo` characters (the prefix is made here), or
  // adds it to this thread's Lote.
  void linea(int level, const char* texto, size_t largo);
  // Queues a dump.
  void dump(int level, int style, const unsigned char* data, size_t length, bool cortado);
  // Waits, at most `espera_ms`, until the log thread has written and flushed
  // everything queued before; true when it has or when no thread runs.
  bool espera_escritos(int espera_ms);
  // Closing: from now on lines bypass the queue.
  void empieza_cierre() { cerrando_.store(true, std::memory_order_release); }
  // Ends the log thread after what is queued, with the closing sequence's
  // progress lines 2 to 7; nothing when no thread runs.
  void termina();

  // Lote: this thread's lines gathered and handed over as one entry.
  // abre_lote() is false when none is opened (synchronous mode, or another
  // Lote open on this thread).
  bool abre_lote();
  void cierra_lote();
  // Hands this thread's gathered lines, if any, to the log thread.
  void entrega_lote();

  int svc() override;

 private:
  struct Entrada;  // header of a queued entry
  void encola(int tipo, int level, int style, const char* prefijo, const void* payload, size_t largo,
              bool cortado = false);
  // The write step of one entry (on the log thread, or under lock_ when the
  // thread is gone).
  void escribe(const Entrada& e, const unsigned char* payload, bool diferir);
  void marca_alcanzada(const unsigned char* payload);
  void agrega_a_lote(int level, const char* prefijo, size_t largo_prefijo, const char* texto, size_t largo);

  ArchivoLog& archivo_;
  std::mutex& lock_;
  bool asincrono_ = false;
  std::atomic<bool> cerrando_{false};
  bool hilo_activo_ = false;
  // espera_escritos(): marks queued and marks the log thread has reached
  // (after flushing the file).
  std::mutex marcas_mutex_;
  std::condition_variable marcas_cv_;
  uint64_t marcas_pedidas_ = 0;
  uint64_t marcas_hechas_ = 0;
};

}  // namespace QOR
