/*
 * Front of the log: it filters and formats on the caller's thread, then takes one of two ways out.
 * While the hand-off is accepting entries, a line or dump goes to the log thread; otherwise the
 * caller writes it to the file itself under `lock_`. Gathered lines of the calling thread are
 * handed over before a dump, a direct write or an emptying, which keeps that thread's output in
 * order. Closing first turns callers away from the queue, then ends the log thread, and only then
 * closes the file.
 */
#include "libqor/log/qor_log.h"

#include <algorithm>
#include <new>
#include <unistd.h>

namespace QOR {

namespace {
std::atomic<qorLog::EcoNivel0> eco_nivel0{nullptr};
}  // namespace

void qorLog::set_eco_nivel0(EcoNivel0 eco) { eco_nivel0.store(eco, std::memory_order_release); }

// ---------------------------------------------------------------------------
// construction and opening

qorLog::qorLog(int max_unumlog, int logbuf)
    : archivo_(max_unumlog < 0 ? 10 : max_unumlog, logbuf), hilo_(archivo_, lock_, logbuf) {
  fprintf(stderr, "MODO=%d\n", archivo_.modo());
}

// Level -1 makes log() drop levels 0 and up, and starting with `cerrado_` true makes cierralog()
// return at once.
qorLog::qorLog(Mudo) : nivel(-1), archivo_(0, 0), hilo_(archivo_, lock_, 0) { cerrado_.store(true); }

qorLog* qorLog::mudo() {
  // Built once and never destroyed: it may be used by threads still running
  // while static objects are torn down at exit.
  static qorLog* const m = new qorLog(Mudo{});
  return m;
}

qorLog::~qorLog() { cierralog(); }

int qorLog::abrelog(const char* name, const char* extension, const char* root_variable) {
  if (archivo_.abre(name, extension, root_variable) != 0) return -1;
  // Started only after the file is open, because the log thread writes to it.
  if (hilo_.asincrono() && hilo_.arranca() != 0) {
    fprintf(stderr, "falla activate\n");
    archivo_.escribe_y_vacia("falla activate***\n");
    return -1;
  }
  fprintf(stderr, "(%d)qorLog::abrelog => FIN\n", static_cast<int>(getpid()));
  return 0;
}

void qorLog::set_cabecera(const std::string* build_date, const std::string* build_time,
                          const char* parametros) {
  std::lock_guard<std::mutex> g(lock_);
  archivo_.set_cabecera(build_date, build_time, parametros);
}

std::deque<std::string> qorLog::historico() const {
  std::lock_guard<std::mutex> g(lock_);
  return archivo_.historico();
}

// ---------------------------------------------------------------------------
// text lines and dumps

void qorLog::log(int level, const char* format, ...) {
  if (nivel < level) return;
  va_list ap;
  va_start(ap, format);
  glog_i(level, format, ap);
  va_end(ap);
}

void qorLog::glog_i(int level, const char* format, va_list args) {
  char texto[FormatoLog::kTextoMax];
  int n = FormatoLog::texto(texto, format ? format : "", args);
  if (n < 0) {
    n = 0;
    texto[0] = '\0';
  }
  // vsnprintf returns the length the whole text would need: for 7000 characters it gives 7000, but
  // the buffer holds 5999 and the terminator, so `largo` becomes 5999.
  const size_t largo = std::min(static_cast<size_t>(n), FormatoLog::kTextoMax - 1);
  if (level == 0)
    if (EcoNivel0 eco = eco_nivel0.load(std::memory_order_acquire)) eco(texto, largo);
  if (hilo_.en_cola()) {
    hilo_.linea(level, texto, largo);
    return;
  }
  char pre[FormatoLog::kPrefijoMax];
  FormatoLog::prefijo(pre, sizeof pre, ahora(), "==>");
  // Must come before `lock_` is taken: once closing has started, a failed put makes encola() write
  // the entry under that same non-recursive mutex.
  hilo_.entrega_lote();
  std::lock_guard<std::mutex> g(lock_);
  archivo_.escribe_linea(level, pre, texto, largo);
}

void qorLog::dump(int level, int style, const void* data, size_t length) {
  // Null data passes only with length 0, as an empty dump.
  if (!data && length) return;
  // Lines this thread gathered go first.
  hilo_.entrega_lote();
  const unsigned char* p = static_cast<const unsigned char*>(data);
  // Decided here and carried in the entry, since `nivel` may change before the log thread writes
  // it.
  const bool cortado = FormatoLog::dump_cortado(length, nivel);
  if (hilo_.en_cola()) {
    hilo_.dump(level, style, p, length, cortado);
    return;
  }
  char pre[FormatoLog::kPrefijoMax];
  FormatoLog::prefijo(pre, sizeof pre, ahora(), "==>");
  std::lock_guard<std::mutex> g(lock_);
  archivo_.escribe_dump(level, style, pre, p, length, cortado);
}

// ---------------------------------------------------------------------------
// emptying and closing

bool qorLog::vacia(int espera_ms) {
  // The mark queued by espera_escritos() covers only what is ahead of it, so gathered lines must
  // enter the queue first.
  hilo_.entrega_lote();
  if (!hilo_.espera_escritos(espera_ms)) return false;
  std::lock_guard<std::mutex> g(lock_);
  archivo_.flush();
  return true;
}

void qorLog::cierralog() {
  std::lock_guard<std::mutex> g(lock_);
  if (cerrado_.load()) return;
  fprintf(stderr, "cierralog 0\n");
  hilo_.empieza_cierre();
  fprintf(stderr, "cierralog 1\n");
  // Waits for the log thread with `lock_` held, so svc() must not take that mutex.
  hilo_.termina();
  fprintf(stderr, "cierralog 8\n");
  archivo_.cierra();
  fprintf(stderr, "cierralog 15\n");
  cerrado_.store(true);
  fprintf(stderr, "cierralog 16\n");
  fflush(stderr);
  fprintf(stderr, "cierralog 17\n");
}

// ---------------------------------------------------------------------------

qorLog* crea_log(const char* name, const char* extension, const char* root_variable,
                 int max_unumlog, int logbuf) {
  qorLog* l = new (std::nothrow) qorLog(max_unumlog, logbuf);
  if (!l) return nullptr;
  if (l->abrelog(name, extension, root_variable) != 0) {
    // The destructor runs cierralog(), so a failed opening also goes through the closing sequence;
    // no log thread is running then, and termina() returns at once.
    delete l;
    return nullptr;
  }
  return l;
}

}  // namespace QOR
