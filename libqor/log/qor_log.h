// QOR::qorLog - the agent's leveled, rotating daily log writer.
//
// One writer per process. Text lines and hexadecimal dumps are filtered by
// `nivel`, prefixed with the local time and the writer's thread id, and
// written either on the caller's thread (under `lock_`) or by one log thread
// fed through the task's message queue, depending on the LOGBUF mode:
//
//   LOGBUF  written by   buffer   flushed after    queue limit        modo
//   1       caller       none     level-0 lines    -                  1
//   2 (*)   caller       512      every line       -                  2
//   3       caller       8192     level-0 lines    -                  3
//   4       log thread   none     level-0 lines    1 byte (handover)  4
//   5       log thread   512      every line       384000 / 16384     2
//   6       log thread   8192     level-0 lines    384000 / 384000    3
//   (*) also 0 and any other value.
//
// The first text line of a new local date renames the file to
// "<path>.<yyyymmdd>" and starts a new one; at most `max_unumlog` dated copies
// are kept. In the asynchronous modes only the log thread touches the file.
#pragma once

#include <ace/Task.h>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <memory>
#include <mutex>
#include <string>

#include "libqor/util/utilidades.h"

namespace QOR {

class qorLog : public ACE_Task<ACE_MT_SYNCH> {
 public:
  // Log level (the DEBUG setting). A line of level L is written when nivel >= L.
  int nivel = 0;

  qorLog(int max_unumlog, int logbuf);
  ~qorLog() override;

  // Formats and writes a text line when nivel >= level.
  void log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Formatting core behind log(); no level test.
  void glog_i(int level, const char* format, va_list args);
  // Hexadecimal dump; callers test nivel >= level first. style 1: EBCDIC text.
  void dump(int level, int style, const void* data, size_t length);
  // Closing sequence; also run by the destructor.
  void cierralog();
  // Puts every line logged before the call into the file and flushes it, so
  // that a process about to end at once (_exit) loses none of them. In the
  // asynchronous modes it waits for the log thread, at most `espera_ms`.
  // True when everything was written.
  bool vacia(int espera_ms = 2000);

  int svc() override;

  // Lote - while one lives on a thread, that thread's text lines to `lg` are,
  // in the asynchronous modes, gathered and handed to the log thread as one
  // entry when it ends (or when its room is full, or before a dump or a
  // vacia() from the same thread) instead of one entry each: the same
  // lines, each with its own prefix, in the same order; only the hand-over
  // is shared. For bursts of lines logged with no wait in between. No effect
  // in the synchronous modes, with a null log, or inside another Lote on the
  // same thread.
  class Lote {
   public:
    explicit Lote(qorLog* lg);
    ~Lote();
    Lote(const Lote&) = delete;
    Lote& operator=(const Lote&) = delete;

   private:
    qorLog* lg_ = nullptr;  // null: this Lote gathers nothing
  };

  // ---- opening, history and rotation ----------------------------------------
  // Builds the paths from the environment variable `root_variable`, reads the
  // process date of an existing file, opens it, writes the header, rebuilds
  // the history and, in the asynchronous modes, starts the log thread. 0 or -1.
  int abrelog(const char* name, const char* extension, const char* root_variable);
  // Rebuilds the history from the dated copies in the log folder, purging the
  // oldest beyond the limit. Number of copies found, or -1.
  int max_unumlog();

  // Texts repeated at the top of every rotated file: the build stamp and the
  // parameter dump. The pointed-to objects must outlive the writer (st_wrk's).
  void set_cabecera(const std::string* build_date, const std::string* build_time,
                    const char* parametros);

  // Source of the local time used for prefixes, the date change and the
  // rotation texts; null restores the system clock. Process-wide (tests).
  using Reloj = FechaHora (*)();
  static void set_reloj(Reloj reloj);
  static FechaHora ahora();

  // ---- state, for callers and tests ------------------------------------------
  int modo() const { return modo_; }
  bool asincrono() const { return asincrono_; }
  const std::string& ruta() const { return ruta_; }
  const std::string& nombre() const { return nombre_; }
  const std::string& raiz() const { return raiz_; }
  int fecha_proceso() const { return fecha_proceso_; }
  std::deque<std::string> historico() const;
  bool cerrado() const { return cerrado_.load(); }

 private:
  struct Entrada;  // header of a queued line or dump

  // The write step (caller's thread under lock_, or the log thread). A flush
  // the mode asks for is done at once, or, with `diferir`, only noted in
  // flush_pendiente_ (the log thread flushes once nothing more is queued).
  void escribe_linea(int level, const char* prefijo, const char* texto, size_t largo, bool diferir = false);
  void escribe_dump(int level, int style, const char* prefijo, const unsigned char* data,
                    size_t length, bool diferir = false);
  void flush_segun(int level, FILE* f, bool diferir);
  void rebobina(const FechaHora& t);
  void agrega_historico(const std::string& ruta);
  void da_buffer();
  void marca_alcanzada(const unsigned char* payload);
  void cabecera_proceso(FILE* f, int fecha);
  void encola(int tipo, int level, int style, const char* prefijo, const void* payload,
              size_t largo);
  // The write step of a run of whole lines gathered by a Lote (`level`: the
  // lowest level among them).
  void escribe_lineas(int level, const char* texto, size_t largo, bool diferir = false);
  // Starts a new file when the local date has changed since the current one
  // was started.
  void revisa_fecha();
  // Appends one formatted line to this thread's Lote (one of this log is
  // open on the thread).
  void agrega_a_lote(int level, const char* prefijo, size_t largo_prefijo, const char* texto, size_t largo);
  // Hands this thread's gathered lines, if any, to the log thread.
  void entrega_lote();
  // Writes a line's prefix (time, thread id, `flecha`); its length.
  static size_t prefijo(char* destino, size_t size, const FechaHora& t, const char* flecha);

  FILE* archivo_ = nullptr;      // the open log file
  FILE* archivo_aux_ = nullptr;  // only while reading the old process date
  std::string ruta_;             // full path of the current file
  std::string nombre_;           // basename of ruta_
  std::string raiz_;             // instance root, forward slashes, trailing "/"
  int fecha_proceso_ = 0;        // yyyymmdd the current file belongs to
  int max_unumlog_ = 10;         // dated copies kept
  std::deque<std::string> historico_;  // dated copies, oldest first
  int modo_ = 2;
  bool asincrono_ = false;
  std::unique_ptr<char[]> buffer_;
  size_t buffer_size_ = 0;
  int buffer_mode_ = _IONBF;
  mutable std::mutex lock_;
  FechaHora ultima_hora_;
  std::atomic<bool> cerrado_{false};
  std::atomic<bool> cerrando_{false};  // closing started: new lines bypass the queue
  bool hilo_activo_ = false;
  bool flush_pendiente_ = false;  // log thread: a deferred flush is owed
  // vacia() in the asynchronous modes: marks queued and marks the log thread
  // has reached (after flushing the file).
  std::mutex marcas_mutex_;
  std::condition_variable marcas_cv_;
  uint64_t marcas_pedidas_ = 0;
  uint64_t marcas_hechas_ = 0;
  const std::string* build_date_ = nullptr;
  const std::string* build_time_ = nullptr;
  const char* parametros_ = nullptr;
};

// Opens <$root_variable>/log/<name>.<extension>; null on failure.
qorLog* crea_log(const char* name, const char* extension, const char* root_variable,
                 int max_unumlog, int logbuf);

}  // namespace QOR
