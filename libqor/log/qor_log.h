// QOR::qorLog - the agent's leveled, rotating daily log writer.
//
// One writer per process. Text lines and hexadecimal dumps are filtered by
// `nivel`, prefixed with the local time and the writer's thread id, and
// written either on the caller's thread (under `lock_`) or by one log thread
// fed through a message queue, depending on the LOGBUF mode:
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
//
// qorLog is the face callers use; the work is done by three parts:
// FormatoLog (text, prefix, dump rows, clock), ArchivoLog (the daily file:
// opening, history, rotation, buffering and flushes) and HiloLog (the queue
// and the log thread of the asynchronous modes, and the Lotes).
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <deque>
#include <mutex>
#include <string>

#include "libqor/log/archivo_log.h"
#include "libqor/log/formato_log.h"
#include "libqor/log/hilo_log.h"
#include "libqor/util/utilidades.h"

namespace QOR {

class qorLog {
 public:
  // Log level (the DEBUG setting). A line of level L is written when nivel >= L.
  int nivel = 0;

  qorLog(int max_unumlog, int logbuf);
  ~qorLog();
  // A log that writes nothing (nivel -1, never opened, never closed): what
  // callers get before the process's log is open or after it is gone, so
  // that a log in hand is never null.
  static qorLog* mudo();
  qorLog(const qorLog&) = delete;
  qorLog& operator=(const qorLog&) = delete;

  // Formats and writes a text line when nivel >= level.
  void log(int level, const char* format, ...) __attribute__((format(printf, 3, 4)));
  // Formatting core behind log(); no level test.
  void glog_i(int level, const char* format, va_list args);
  // Process-wide: a function that also gets the text of every level-0 line
  // (without the prefix) as it is logged, on the logging thread; null: none.
  // The file's lines are the same with or without it.
  using EcoNivel0 = void (*)(const char* texto, size_t largo);
  static void set_eco_nivel0(EcoNivel0 eco);
  // Hexadecimal dump; callers test nivel >= level first. style 1: EBCDIC text.
  // Whether a long dump is cut follows `nivel` at the call.
  void dump(int level, int style, const void* data, size_t length);
  // Closing sequence; also run by the destructor.
  void cierralog();
  // Puts every line logged before the call into the file and flushes it, so
  // that a process about to end at once (_exit) loses none of them. In the
  // asynchronous modes it waits for the log thread, at most `espera_ms`.
  // True when everything was written.
  bool vacia(int espera_ms = 2000);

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
    explicit Lote(qorLog* lg) : hilo_(lg && lg->hilo_.abre_lote() ? &lg->hilo_ : nullptr) {}
    ~Lote() {
      if (hilo_) hilo_->cierra_lote();
    }
    Lote(const Lote&) = delete;
    Lote& operator=(const Lote&) = delete;

   private:
    HiloLog* hilo_;  // null: this Lote gathers nothing
  };

  // ---- opening, history and rotation ----------------------------------------
  // Builds the paths from the environment variable `root_variable`, reads the
  // process date of an existing file, opens it, writes the header, rebuilds
  // the history and, in the asynchronous modes, starts the log thread. 0 or -1.
  int abrelog(const char* name, const char* extension, const char* root_variable);
  // Rebuilds the history from the dated copies in the log folder, purging the
  // oldest beyond the limit. Number of copies found, or -1.
  int max_unumlog() { return archivo_.max_unumlog(); }

  // Texts repeated at the top of every rotated file: the build stamp and the
  // parameter dump. The pointed-to objects must outlive the writer (st_wrk's).
  void set_cabecera(const std::string* build_date, const std::string* build_time,
                    const char* parametros);

  // Source of the local time used for prefixes, the date change and the
  // rotation texts; null restores the system clock. Process-wide (tests).
  using Reloj = FormatoLog::Reloj;
  static void set_reloj(Reloj reloj) { FormatoLog::set_reloj(reloj); }
  static FechaHora ahora() { return FormatoLog::ahora(); }

  // ---- state, for callers and tests ------------------------------------------
  int modo() const { return archivo_.modo(); }
  bool asincrono() const { return hilo_.asincrono(); }
  const std::string& ruta() const { return archivo_.ruta(); }
  const std::string& nombre() const { return archivo_.nombre(); }
  const std::string& raiz() const { return archivo_.raiz(); }
  int fecha_proceso() const { return archivo_.fecha_proceso(); }
  std::deque<std::string> historico() const;
  bool cerrado() const { return cerrado_.load(); }

 private:
  struct Mudo {};
  explicit qorLog(Mudo);

  mutable std::mutex lock_;  // writes on the caller's thread, closing
  ArchivoLog archivo_;
  HiloLog hilo_;  // after archivo_: it writes there until it is gone
  std::atomic<bool> cerrado_{false};
};

// Opens <$root_variable>/log/<name>.<extension>; null on failure.
qorLog* crea_log(const char* name, const char* extension, const char* root_variable,
                 int max_unumlog, int logbuf);

}  // namespace QOR
