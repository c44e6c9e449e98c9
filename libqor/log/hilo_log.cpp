#include "libqor/log/hilo_log.h"

#include <ace/Message_Block.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstring>
#include <memory>
#include <new>
#include <unistd.h>

#include "libqor/log/archivo_log.h"
#include "libqor/log/formato_log.h"
#include "libqor/task/reserva_bloques.h"

namespace QOR {

namespace {

constexpr int kFlushDiferidoMax = 256;  // log thread: most entries written between two flushes

// The lines gathered by the Lote open on this thread (one at a time).
struct LoteHilo {
  static constexpr size_t kCapacidad = 16384;  // room for two lines of the longest text
  // Consecutive lines of a Lote that share one reading of the clock: they
  // are logged microseconds apart, and the prefix shows milliseconds.
  static constexpr int kLineasPorLectura = 8;
  HiloLog* hilo = nullptr;                     // the hand-off of the open Lote, or null
  int nivel_min = INT_MAX;                     // lowest level among the gathered lines
  size_t usado = 0;
  std::unique_ptr<char[]> datos;               // kCapacidad bytes, made by the thread's first Lote
  FechaHora hora;                              // the clock as last read for this Lote
  int lineas_hora = 0;                         // lines that may still use `hora`

  FechaHora hora_de_linea() {
    if (lineas_hora <= 0) {
      hora = FormatoLog::ahora();
      lineas_hora = kLineasPorLectura;
    }
    --lineas_hora;
    return hora;
  }
};
static_assert(LoteHilo::kCapacidad >= 2 * (FormatoLog::kTextoMax + FormatoLog::kPrefijoMax),
              "a line always fits an empty Lote");

LoteHilo& lote_hilo() {
  static thread_local LoteHilo l;
  return l;
}

}  // namespace

// Header of a queued entry, followed by the payload in the same block.
struct HiloLog::Entrada {
  int tipo;  // 1 text line, 2 dump, 3 flush mark (payload: its number), 4 whole lines of a Lote
  int nivel;
  int estilo;
  bool cortado;  // a dump shown cut (decided by the caller)
  size_t largo;
  unsigned long hilo;
  char prefijo[FormatoLog::kPrefijoMax];
};

HiloLog::HiloLog(ArchivoLog& archivo, std::mutex& lock, int logbuf)
    : archivo_(archivo), lock_(lock), asincrono_(logbuf >= 4 && logbuf <= 6) {
  if (logbuf == 4) {
    msg_queue()->high_water_mark(1);
  } else if (logbuf == 5) {
    msg_queue()->high_water_mark(384000);
  } else if (logbuf == 6) {
    msg_queue()->high_water_mark(384000);
    msg_queue()->low_water_mark(384000);
  }
}

HiloLog::~HiloLog() = default;

int HiloLog::arranca() {
  if (activate(THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED, 1) != 0) return -1;
  hilo_activo_ = true;
  return 0;
}

// ---------------------------------------------------------------------------
// callers' side

void HiloLog::linea(int level, const char* texto, size_t largo) {
  char pre[FormatoLog::kPrefijoMax];
  LoteHilo& l = lote_hilo();
  if (l.hilo == this) {
    const size_t largo_pre = FormatoLog::prefijo(pre, sizeof pre, l.hora_de_linea(), "=>");
    agrega_a_lote(level, pre, largo_pre, texto, largo);
    return;
  }
  FormatoLog::prefijo(pre, sizeof pre, FormatoLog::ahora(), "=>");
  encola(1, level, 0, pre, texto, largo + 1);
}

void HiloLog::dump(int level, int style, const unsigned char* data, size_t length, bool cortado) {
  char pre[FormatoLog::kPrefijoMax];
  FormatoLog::prefijo(pre, sizeof pre, FormatoLog::ahora(), "th=>");
  encola(2, level, style, pre, data, length, cortado);
}

bool HiloLog::espera_escritos(int espera_ms) {
  if (!asincrono_ || !hilo_activo_ || cerrando_.load(std::memory_order_acquire)) return true;
  uint64_t n = 0;
  {
    std::lock_guard<std::mutex> g(marcas_mutex_);
    n = ++marcas_pedidas_;
  }
  encola(3, 0, 0, "", &n, sizeof n);
  std::unique_lock<std::mutex> g(marcas_mutex_);
  return marcas_cv_.wait_for(g, std::chrono::milliseconds(espera_ms), [&] { return marcas_hechas_ >= n; });
}

void HiloLog::encola(int tipo, int level, int style, const char* pre, const void* payload, size_t largo,
                     bool cortado) {
  ACE_Message_Block* mb = nullptr;
  try {
    mb = nuevo_bloque(sizeof(Entrada) + largo, ACE_Message_Block::MB_DATA);
  } catch (const std::bad_alloc&) {
    mb = nullptr;
  }
  if (!mb) {
    fprintf(stderr, "glog_i PID=%d .. ERROR EN PUTQ %s\n", static_cast<int>(getpid()),
            errno_texto(ENOMEM).c_str());
    return;
  }
  Entrada e;
  e.tipo = tipo;
  e.nivel = level;
  e.estilo = style;
  e.cortado = cortado;
  e.largo = largo;
  e.hilo = FormatoLog::id_hilo();
  const size_t largo_pre = std::min(strlen(pre), sizeof e.prefijo - 1);
  memcpy(e.prefijo, pre, largo_pre);
  e.prefijo[largo_pre] = '\0';
  memcpy(mb->wr_ptr(), &e, sizeof e);
  mb->wr_ptr(sizeof e);
  if (largo) memcpy(mb->wr_ptr(), payload, largo);
  mb->wr_ptr(largo);
  if (putq(mb) == -1) {
    int err = errno;
    if (cerrando_.load()) {
      // The log thread is gone: the entry goes the synchronous way.
      std::lock_guard<std::mutex> g(lock_);
      if (tipo == 3)
        archivo_.flush();
      else
        escribe(e, reinterpret_cast<const unsigned char*>(mb->rd_ptr()) + sizeof e, false);
    } else {
      fprintf(stderr, "glog_i PID=%d .. ERROR EN PUTQ %s\n", static_cast<int>(getpid()),
              errno_texto(err).c_str());
    }
    mb->release();
  }
}

// ---------------------------------------------------------------------------
// runs of lines from one thread (Lote)

bool HiloLog::abre_lote() {
  if (!asincrono_) return false;
  LoteHilo& l = lote_hilo();
  if (l.hilo) return false;
  if (!l.datos) {
    l.datos.reset(new (std::nothrow) char[LoteHilo::kCapacidad]);
    if (!l.datos) return false;
  }
  l.hilo = this;
  l.usado = 0;
  l.nivel_min = INT_MAX;
  l.lineas_hora = 0;
  return true;
}

void HiloLog::cierra_lote() {
  entrega_lote();
  lote_hilo().hilo = nullptr;
}

void HiloLog::agrega_a_lote(int level, const char* pre, size_t largo_pre, const char* texto, size_t largo) {
  LoteHilo& l = lote_hilo();
  // The bytes escribe_linea would write for this line.
  const bool salto = largo == 0 || texto[largo - 1] != '\n';
  const size_t n = largo_pre + largo + (salto ? 1 : 0);
  if (l.usado + n > LoteHilo::kCapacidad) entrega_lote();
  char* d = l.datos.get() + l.usado;
  memcpy(d, pre, largo_pre);
  memcpy(d + largo_pre, texto, largo);
  if (salto) d[largo_pre + largo] = '\n';
  l.usado += n;
  l.nivel_min = std::min(l.nivel_min, level);
}

void HiloLog::entrega_lote() {
  LoteHilo& l = lote_hilo();
  if (l.hilo != this || l.usado == 0) return;
  const int nivel_min = l.nivel_min;
  const size_t usado = l.usado;
  l.usado = 0;
  l.nivel_min = INT_MAX;
  encola(4, nivel_min, 0, "", l.datos.get(), usado);
}

// ---------------------------------------------------------------------------
// the log thread

void HiloLog::escribe(const Entrada& e, const unsigned char* p, bool diferir) {
  if (e.tipo == 1)
    archivo_.escribe_linea(e.nivel, e.prefijo, reinterpret_cast<const char*>(p), e.largo ? e.largo - 1 : 0,
                           diferir);
  else if (e.tipo == 2)
    archivo_.escribe_dump(e.nivel, e.estilo, e.prefijo, p, e.largo, e.cortado, diferir);
  else if (e.tipo == 4)
    archivo_.escribe_lineas(e.nivel, reinterpret_cast<const char*>(p), e.largo, diferir);
  else if (e.tipo == 3 && e.largo == sizeof(uint64_t))
    marca_alcanzada(p);
}

int HiloLog::svc() {
  int sin_flush = 0;  // entries written since the last flush
  for (;;) {
    ACE_Message_Block* mb = nullptr;
    if (getq(mb) == -1) break;
    if (mb->msg_type() == ACE_Message_Block::MB_HANGUP) {
      archivo_.escribe_y_vacia("bajando thread ...\n");
      mb->release();
      break;
    }
    // While more entries wait, the flushes the mode asks for are put off
    // until the queue is drained (at most kFlushDiferidoMax entries): the
    // file then holds every line written so far, as a flush per line would
    // leave it, at one write per run of lines instead of one per line. A
    // line not yet flushed is no less safe than one still queued.
    const bool diferir = !msg_queue()->is_empty() && ++sin_flush < kFlushDiferidoMax;
    if (mb->length() >= sizeof(Entrada)) {
      Entrada e;
      memcpy(&e, mb->rd_ptr(), sizeof e);
      escribe(e, reinterpret_cast<const unsigned char*>(mb->rd_ptr()) + sizeof e, diferir);
    }
    mb->release();
    if (!diferir) {
      archivo_.flush_diferido();
      sin_flush = 0;
    }
  }
  archivo_.flush_diferido();
  return 0;
}

void HiloLog::marca_alcanzada(const unsigned char* payload) {
  uint64_t n = 0;
  memcpy(&n, payload, sizeof n);
  archivo_.flush();
  {
    std::lock_guard<std::mutex> g(marcas_mutex_);
    if (n > marcas_hechas_) marcas_hechas_ = n;
  }
  marcas_cv_.notify_all();
}

void HiloLog::termina() {
  if (!asincrono_ || !hilo_activo_) return;
  fprintf(stderr, "cierralog 2\n");
  ACE_Message_Block* fin = new (std::nothrow) ACE_Message_Block(0, ACE_Message_Block::MB_HANGUP);
  fprintf(stderr, "cierralog 3\n");
  if (!fin || putq(fin) == -1) {
    fprintf(stderr, "(%d)qorLog::cierralog =>ERROR putq\n", static_cast<int>(getpid()));
    if (fin) fin->release();
    // Without the hang-up block the thread is ended by closing its queue.
    msg_queue()->deactivate();
  }
  fprintf(stderr, "cierralog 4\n");
  wait();
  fprintf(stderr, "cierralog 5\n");
  // Lines queued after the hang-up block are not written by anyone.
  msg_queue()->deactivate();
  fprintf(stderr, "cierralog 6\n");
  msg_queue()->flush();
  hilo_activo_ = false;
  fprintf(stderr, "cierralog 7\n");
}

}  // namespace QOR
