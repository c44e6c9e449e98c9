#include "libqor/log/qor_log.h"

#include <ace/Message_Block.h>
#include <algorithm>
#include <chrono>
#include <cerrno>
#include <climits>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <dirent.h>
#include <memory>
#include <new>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <vector>

#include "libqor/task/reserva_bloques.h"

namespace QOR {

namespace {

constexpr size_t kTextoMax = 6000;  // formatted text: at most 5999 characters
constexpr int kFlushDiferidoMax = 256;  // log thread: most entries written between two flushes
constexpr size_t kPrefijoMax = 48;
constexpr int kFilaDump = 40;
constexpr size_t kDumpCorto = 300;  // longer dumps are cut when nivel <= 90
constexpr size_t kDumpExtremo = 80;
const char kFechaProceso[] = "***    FECHA DE PROCESO";

std::atomic<qorLog::Reloj> g_reloj{nullptr};

unsigned long id_hilo() {
  static thread_local unsigned long id = static_cast<unsigned long>(syscall(SYS_gettid));
  return id;
}

// Decimal digits of `v` ending at `fin` (written backwards); the first digit.
char* digitos(unsigned long v, char* fin) {
  do {
    *--fin = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v);
  return fin;
}

// The thread id as decimal text, made once per thread.
struct TextoHilo {
  char texto[24];
  size_t largo;
  TextoHilo() {
    char b[24];
    char* fin = b + sizeof b;
    char* ini = digitos(id_hilo(), fin);
    largo = static_cast<size_t>(fin - ini);
    std::memcpy(texto, ini, largo);
  }
};

const TextoHilo& texto_hilo() {
  static thread_local TextoHilo t;
  return t;
}

// The text of a line, exactly as vsnprintf(destino, size, format, args)
// writes it and with its result. The plain conversions (%d %u %c %s %%: no
// flag, width, precision or length) are written here, without the C
// library's stream set-up for each call; a format with any other conversion
// goes to vsnprintf whole, from its first argument.
int formatea(char* destino, size_t size, const char* format, va_list args) {
  if (size == 0) return vsnprintf(destino, size, format, args);
  va_list desde_el_principio;
  va_copy(desde_el_principio, args);
  size_t n = 0;  // the whole text's length; what fits is written
  auto pon = [&](const char* s, size_t k) {
    if (n < size - 1) std::memcpy(destino + n, s, std::min(k, size - 1 - n));
    n += k;
  };
  char b[24];
  char* const fin = b + sizeof b;
  bool plano = true;
  for (const char* p = format; plano;) {
    const char* q = std::strchr(p, '%');
    if (!q) {
      pon(p, std::strlen(p));
      break;
    }
    pon(p, static_cast<size_t>(q - p));
    switch (q[1]) {
      case 'd': {
        const int v = va_arg(args, int);
        const unsigned long m =
            v < 0 ? 0UL - static_cast<unsigned long>(static_cast<long>(v)) : static_cast<unsigned long>(v);
        char* ini = digitos(m, fin);
        if (v < 0) *--ini = '-';
        pon(ini, static_cast<size_t>(fin - ini));
        break;
      }
      case 'u': {
        char* ini = digitos(va_arg(args, unsigned), fin);
        pon(ini, static_cast<size_t>(fin - ini));
        break;
      }
      case 'c': {
        const char c = static_cast<char>(va_arg(args, int));
        pon(&c, 1);
        break;
      }
      case 's': {
        const char* t = va_arg(args, const char*);
        if (!t) t = "(null)";
        pon(t, std::strlen(t));
        break;
      }
      case '%':
        pon("%", 1);
        break;
      default:
        plano = false;
        break;
    }
    p = q + 2;
  }
  int r;
  if (plano) {
    destino[std::min(n, size - 1)] = '\0';
    r = n > static_cast<size_t>(INT_MAX) ? -1 : static_cast<int>(n);
  } else {
    r = vsnprintf(destino, size, format, desde_el_principio);
  }
  va_end(desde_el_principio);
  return r;
}

FechaHora reloj_sistema() {
  struct timespec ts;
  clock_gettime(CLOCK_REALTIME, &ts);
  // localtime_r takes a lock; a thread converts at most once per second.
  static thread_local time_t segundo = -1;
  static thread_local FechaHora base;
  if (ts.tv_sec != segundo) {
    struct tm t;
    time_t s = ts.tv_sec;
    localtime_r(&s, &t);
    base.anio = t.tm_year + 1900;
    base.mes = t.tm_mon + 1;
    base.dia = t.tm_mday;
    base.hora = t.tm_hour;
    base.minuto = t.tm_min;
    base.segundo = t.tm_sec;
    base.dia_semana = t.tm_wday;
    segundo = ts.tv_sec;
  }
  FechaHora r = base;
  r.microsegundo = static_cast<int>(ts.tv_nsec / 1000);
  r.milisegundo = r.microsegundo / 1000;
  return r;
}

void texto_fecha_hora(const FechaHora& t, char* b, size_t n) { fecha_hora_texto(t, b, n); }

bool fecha_valida(int yyyymmdd) {
  int m = yyyymmdd / 100 % 100, d = yyyymmdd % 100;
  return yyyymmdd >= 10000101 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

bool es_imprimible(unsigned char c) { return c >= 0x20 && c < 0x7F; }

// The lines gathered by the Lote open on this thread (one at a time).
struct LoteHilo {
  static constexpr size_t kCapacidad = 16384;  // room for two lines of the longest text
  // Consecutive lines of a Lote that share one reading of the clock: they
  // are logged microseconds apart, and the prefix shows milliseconds.
  static constexpr int kLineasPorLectura = 8;
  qorLog* lg = nullptr;                        // the log of the open Lote, or null
  int nivel_min = INT_MAX;                     // lowest level among the gathered lines
  size_t usado = 0;
  std::unique_ptr<char[]> datos;               // kCapacidad bytes, made by the thread's first Lote
  FechaHora hora;                              // the clock as last read for this Lote
  int lineas_hora = 0;                         // lines that may still use `hora`

  FechaHora hora_de_linea() {
    if (lineas_hora <= 0) {
      hora = qorLog::ahora();
      lineas_hora = kLineasPorLectura;
    }
    --lineas_hora;
    return hora;
  }
};
static_assert(LoteHilo::kCapacidad >= 2 * (kTextoMax + kPrefijoMax), "a line always fits an empty Lote");

LoteHilo& lote_hilo() {
  static thread_local LoteHilo l;
  return l;
}

}  // namespace

// Header of a queued entry, followed by the payload in the same block.
struct qorLog::Entrada {
  int tipo;  // 1 text line, 2 dump, 3 flush mark (payload: its number), 4 whole lines of a Lote
  int nivel;
  int estilo;
  size_t largo;
  unsigned long hilo;
  char prefijo[kPrefijoMax];
};

// ---------------------------------------------------------------------------
// clock

void qorLog::set_reloj(Reloj reloj) { g_reloj.store(reloj); }

FechaHora qorLog::ahora() {
  Reloj r = g_reloj.load(std::memory_order_relaxed);
  return r ? r() : reloj_sistema();
}

size_t qorLog::prefijo(char* destino, size_t size, const FechaHora& t, const char* flecha) {
  // "%.2d%.2d%.2d.%.3d:(%lu)%s", written digit by digit for the times of a
  // day (every line pays for it) and kept for the next line of the same
  // millisecond; anything else the C library's way.
  struct Ultimo {
    int hora = -1, minuto = -1, segundo = -1, milisegundo = -1;
    const char* flecha = nullptr;
    char texto[kPrefijoMax];
    size_t largo = 0;
  };
  static thread_local Ultimo u;
  if (u.flecha == flecha && u.milisegundo == t.milisegundo && u.segundo == t.segundo && u.minuto == t.minuto &&
      u.hora == t.hora && size > u.largo) {
    std::memcpy(destino, u.texto, u.largo + 1);
    return u.largo;
  }
  const TextoHilo& h = texto_hilo();
  const size_t largo_flecha = std::strlen(flecha);
  const bool en_rango = t.hora >= 0 && t.hora <= 99 && t.minuto >= 0 && t.minuto <= 99 && t.segundo >= 0 &&
                        t.segundo <= 99 && t.milisegundo >= 0 && t.milisegundo <= 999;
  if (!en_rango || size < 13 + h.largo + largo_flecha + 1 || sizeof u.texto < 13 + h.largo + largo_flecha + 1) {
    const int n = snprintf(destino, size, "%.2d%.2d%.2d.%.3d:(%lu)%s", t.hora, t.minuto, t.segundo, t.milisegundo,
                           id_hilo(), flecha);
    return n < 0 ? 0 : std::min(static_cast<size_t>(n), size - 1);
  }
  char* d = destino;
  for (int v : {t.hora, t.minuto, t.segundo}) {
    *d++ = static_cast<char>('0' + v / 10);
    *d++ = static_cast<char>('0' + v % 10);
  }
  *d++ = '.';
  *d++ = static_cast<char>('0' + t.milisegundo / 100);
  *d++ = static_cast<char>('0' + t.milisegundo / 10 % 10);
  *d++ = static_cast<char>('0' + t.milisegundo % 10);
  *d++ = ':';
  *d++ = '(';
  std::memcpy(d, h.texto, h.largo);
  d += h.largo;
  *d++ = ')';
  std::memcpy(d, flecha, largo_flecha + 1);
  u.largo = static_cast<size_t>(d - destino) + largo_flecha;
  std::memcpy(u.texto, destino, u.largo + 1);
  u.hora = t.hora;
  u.minuto = t.minuto;
  u.segundo = t.segundo;
  u.milisegundo = t.milisegundo;
  u.flecha = flecha;
  return u.largo;
}

// ---------------------------------------------------------------------------
// construction and opening

qorLog::qorLog(int max_unumlog, int logbuf) : max_unumlog_(max_unumlog < 0 ? 10 : max_unumlog) {
  if (logbuf < 1 || logbuf > 6) logbuf = 2;
  switch (logbuf) {
    case 1: modo_ = 1; buffer_mode_ = _IONBF; buffer_size_ = 0; break;
    case 2: modo_ = 2; buffer_mode_ = _IOFBF; buffer_size_ = 512; break;
    case 3: modo_ = 3; buffer_mode_ = _IOFBF; buffer_size_ = 8192; break;
    case 4: modo_ = 4; buffer_mode_ = _IONBF; buffer_size_ = 0; break;
    case 5: modo_ = 2; buffer_mode_ = _IOFBF; buffer_size_ = 512; break;
    case 6: modo_ = 3; buffer_mode_ = _IOFBF; buffer_size_ = 8192; break;
  }
  asincrono_ = logbuf >= 4;
  if (buffer_size_) buffer_.reset(new char[buffer_size_]);
  if (logbuf == 4) {
    msg_queue()->high_water_mark(1);
  } else if (logbuf == 5) {
    msg_queue()->high_water_mark(384000);
  } else if (logbuf == 6) {
    msg_queue()->high_water_mark(384000);
    msg_queue()->low_water_mark(384000);
  }
  fprintf(stderr, "MODO=%d\n", modo_);
}

qorLog::~qorLog() {
  cierralog();
  buffer_.reset();
  historico_.clear();
}

void qorLog::da_buffer() {
  if (!archivo_) return;
  if (setvbuf(archivo_, buffer_size_ ? buffer_.get() : nullptr, buffer_mode_, buffer_size_) != 0)
    fprintf(stderr, "problemas en setbuf!!!\n");
}

void qorLog::cabecera_proceso(FILE* f, int fecha) {
  fprintf(f, "%s %.2d/%.2d/%.4d    ***\n", kFechaProceso, fecha % 100, fecha / 100 % 100,
          fecha / 10000);
}

int qorLog::abrelog(const char* name, const char* extension, const char* root_variable) {
  std::string base = nombre_base(name ? name : "");
  std::string raiz = entorno(root_variable ? root_variable : "tmp", "/tmp");
  mkdir(raiz.c_str(), 0755);
  std::replace(raiz.begin(), raiz.end(), '\\', '/');
  if (!raiz.empty() && raiz.back() == '/') raiz.pop_back();
  raiz_ = raiz + "/";
  std::string carpeta = raiz_ + "log";
  mkdir(carpeta.c_str(), 0755);
  ruta_ = carpeta + "/" + base;
  if (extension && *extension) ruta_ += std::string(".") + extension;
  nombre_ = nombre_base(ruta_);
  fprintf(stderr, "A abrir %s, %s\n", ruta_.c_str(), raiz_.c_str());

  // The date the existing file belongs to, from its first process-date line.
  int fecha_leida = 0;
  archivo_aux_ = fopen(ruta_.c_str(), "re");
  if (archivo_aux_) {
    char linea[260];
    while (lee_linea(linea, sizeof linea, archivo_aux_) >= 0) {
      if (strncmp(linea, kFechaProceso, sizeof kFechaProceso - 1) != 0) continue;
      if (strlen(linea) >= 34) {
        char fecha[11];
        memcpy(fecha, linea + 24, 10);
        fecha[10] = '\0';
        int f = convierte_fecha("AAAAMMDD", "DD/MM/AAAA", fecha);
        if (fecha_valida(f)) fecha_leida = f;
      }
      break;
    }
    fclose(archivo_aux_);
    archivo_aux_ = nullptr;
  }

  archivo_ = fopen(ruta_.c_str(), "a+e");
  if (!archivo_) {
    std::string err = errno_texto();
    fprintf(stderr, "NO SE PUDO ABRIR LOG %s\n", ruta_.c_str());
    fprintf(stderr, "ERROR=%s\n", err.c_str());
    return -1;
  }
  da_buffer();

  FechaHora t = ahora();
  ultima_hora_ = t;
  fecha_proceso_ = fecha_leida ? fecha_leida : t.fecha();
  char dt[32];
  texto_fecha_hora(t, dt, sizeof dt);
  fprintf(archivo_, "*** INICIO(%s) ***\n", ruta_.c_str());
  fprintf(archivo_, "*** INICIO(%s) - %s ***\n", ruta_.c_str(), dt);
  cabecera_proceso(archivo_, fecha_proceso_);
  fflush(archivo_);

  if (max_unumlog() < 0) return -1;

  if (asincrono_) {
    if (activate(THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED, 1) != 0) {
      fprintf(stderr, "falla activate\n");
      fprintf(archivo_, "falla activate***\n");
      fflush(archivo_);
      return -1;
    }
    hilo_activo_ = true;
  }
  fprintf(stderr, "(%d)qorLog::abrelog => FIN\n", static_cast<int>(getpid()));
  return 0;
}

void qorLog::set_cabecera(const std::string* build_date, const std::string* build_time,
                          const char* parametros) {
  std::lock_guard<std::mutex> g(lock_);
  build_date_ = build_date;
  build_time_ = build_time;
  parametros_ = parametros;
}

std::deque<std::string> qorLog::historico() const {
  std::lock_guard<std::mutex> g(lock_);
  return historico_;
}

// ---------------------------------------------------------------------------
// history

int qorLog::max_unumlog() {
  historico_.clear();
  std::string carpeta = raiz_ + "log";
  DIR* d = opendir(carpeta.c_str());
  if (!d) return -1;
  std::vector<std::string> nombres;
  while (struct dirent* e = readdir(d)) {
    const char* n = e->d_name;
    const char* punto = strrchr(n, '.');
    if (!punto) continue;
    bool fechado = true;
    for (int i = 1; i <= 8; ++i)
      if (punto[i] < '0' || punto[i] > '9') {
        fechado = false;
        break;
      }
    if (fechado) nombres.emplace_back(n);
  }
  closedir(d);
  std::sort(nombres.begin(), nombres.end());
  int agregados = 0;
  for (const std::string& n : nombres) {
    if (n.compare(0, nombre_.size(), nombre_) != 0) continue;
    std::string ruta = carpeta + "/" + n;
    agrega_historico(ruta);
    fprintf(stderr, "qorLog::max_unumlog()=>%s PID=%d\n", ruta.c_str(), static_cast<int>(getpid()));
    ++agregados;
  }
  return agregados;
}

void qorLog::agrega_historico(const std::string& ruta) {
  historico_.push_back(ruta);
  if (historico_.size() <= static_cast<size_t>(max_unumlog_)) return;
  size_t exceso = historico_.size() - static_cast<size_t>(max_unumlog_);
  size_t i = 0;
  for (size_t k = 0; k < exceso && i < historico_.size(); ++k) {
    const std::string& p = historico_[i];
    if (unlink(p.c_str()) == 0 || errno == ENOENT) {
      historico_.erase(historico_.begin() + static_cast<long>(i));
    } else {
      std::string err = errno_texto();
      if (archivo_)
        fprintf(archivo_, "PROBLEMAS DEPURANDO HISTORICO (SE IGNORA)=>NO ES POSIBLE BORRAR (%s) %s\n",
                p.c_str(), err.c_str());
      ++i;
    }
  }
}

// ---------------------------------------------------------------------------
// text lines

void qorLog::log(int level, const char* format, ...) {
  if (nivel < level) return;
  va_list ap;
  va_start(ap, format);
  glog_i(level, format, ap);
  va_end(ap);
}

void qorLog::glog_i(int level, const char* format, va_list args) {
  char texto[kTextoMax];
  int n = formatea(texto, sizeof texto, format ? format : "", args);
  if (n < 0) {
    n = 0;
    texto[0] = '\0';
  }
  size_t largo = std::min(static_cast<size_t>(n), kTextoMax - 1);
  char pre[kPrefijoMax];
  if (asincrono_ && !cerrando_.load(std::memory_order_acquire)) {
    LoteHilo& l = lote_hilo();
    if (l.lg == this) {
      const size_t largo_pre = prefijo(pre, sizeof pre, l.hora_de_linea(), "=>");
      agrega_a_lote(level, pre, largo_pre, texto, largo);
      return;
    }
    prefijo(pre, sizeof pre, ahora(), "=>");
    encola(1, level, 0, pre, texto, largo + 1);
    return;
  }
  FechaHora t = ahora();
  prefijo(pre, sizeof pre, t, "==>");
  entrega_lote();
  std::lock_guard<std::mutex> g(lock_);
  escribe_linea(level, pre, texto, largo);
}

// ---------------------------------------------------------------------------
// runs of lines from one thread (Lote)

qorLog::Lote::Lote(qorLog* lg) {
  if (!lg || !lg->asincrono_) return;
  LoteHilo& l = lote_hilo();
  if (l.lg) return;
  if (!l.datos) {
    l.datos.reset(new (std::nothrow) char[LoteHilo::kCapacidad]);
    if (!l.datos) return;
  }
  l.lg = lg;
  l.usado = 0;
  l.nivel_min = INT_MAX;
  l.lineas_hora = 0;
  lg_ = lg;
}

qorLog::Lote::~Lote() {
  if (!lg_) return;
  lg_->entrega_lote();
  lote_hilo().lg = nullptr;
}

void qorLog::agrega_a_lote(int level, const char* pre, size_t largo_pre, const char* texto, size_t largo) {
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

void qorLog::entrega_lote() {
  LoteHilo& l = lote_hilo();
  if (l.lg != this || l.usado == 0) return;
  const int nivel_min = l.nivel_min;
  const size_t usado = l.usado;
  l.usado = 0;
  l.nivel_min = INT_MAX;
  encola(4, nivel_min, 0, "", l.datos.get(), usado);
}

void qorLog::encola(int tipo, int level, int style, const char* pre, const void* payload,
                    size_t largo) {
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
  e.largo = largo;
  e.hilo = id_hilo();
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
      // The log thread is gone: the line goes the synchronous way.
      std::lock_guard<std::mutex> g(lock_);
      const unsigned char* p = reinterpret_cast<const unsigned char*>(mb->rd_ptr()) + sizeof e;
      if (tipo == 1)
        escribe_linea(level, e.prefijo, reinterpret_cast<const char*>(p), largo ? largo - 1 : 0);
      else if (tipo == 2)
        escribe_dump(level, style, e.prefijo, p, largo);
      else if (tipo == 4)
        escribe_lineas(level, reinterpret_cast<const char*>(p), largo);
      else if (archivo_)
        fflush(archivo_);
    } else {
      fprintf(stderr, "glog_i PID=%d .. ERROR EN PUTQ %s\n", static_cast<int>(getpid()),
              errno_texto(err).c_str());
    }
    mb->release();
  }
}

void qorLog::flush_segun(int level, FILE* f, bool diferir) {
  if (modo_ != 2 && level != 0) return;
  if (diferir)
    flush_pendiente_ = true;
  else
    fflush(f);
}

void qorLog::revisa_fecha() {
  FechaHora t = ahora();
  ultima_hora_ = t;
  if (archivo_ && !cerrado_.load(std::memory_order_relaxed) && t.fecha() != fecha_proceso_)
    rebobina(t);
}

void qorLog::escribe_lineas(int level, const char* texto, size_t largo, bool diferir) {
  revisa_fecha();
  FILE* f = archivo_ ? archivo_ : stderr;
  fwrite(texto, 1, largo, f);
  flush_segun(level, f, diferir);
}

void qorLog::escribe_linea(int level, const char* pre, const char* texto, size_t largo, bool diferir) {
  revisa_fecha();
  FILE* f = archivo_ ? archivo_ : stderr;
  fputs(pre, f);
  fwrite(texto, 1, largo, f);
  if (largo == 0 || texto[largo - 1] != '\n') fputc('\n', f);
  flush_segun(level, f, diferir);
}

// ---------------------------------------------------------------------------
// dumps

void qorLog::dump(int level, int style, const void* data, size_t length) {
  if (!data && length) return;
  // Lines this thread gathered go first.
  entrega_lote();
  const unsigned char* p = static_cast<const unsigned char*>(data);
  char pre[kPrefijoMax];
  FechaHora t = ahora();
  if (asincrono_ && !cerrando_.load(std::memory_order_acquire)) {
    prefijo(pre, sizeof pre, t, "th=>");
    encola(2, level, style, pre, p, length);
    return;
  }
  prefijo(pre, sizeof pre, t, "==>");
  std::lock_guard<std::mutex> g(lock_);
  escribe_dump(level, style, pre, p, length);
}

namespace {

// Writes the rows of one stretch of a dump, skipping rows equal to the last
// one shown and reporting how many times it repeated.
void filas_dump(FILE* f, const char* pre, int style, const unsigned char* data, size_t length) {
  char hex[2 * kFilaDump + 2];
  char car[2 * kFilaDump + 2];
  const unsigned char* ultima = nullptr;
  int repetidas = 0;
  for (size_t desde = 0; desde < length; desde += kFilaDump) {
    size_t n = std::min(static_cast<size_t>(kFilaDump), length - desde);
    const unsigned char* fila = data + desde;
    bool completa = n == static_cast<size_t>(kFilaDump);
    if (completa && ultima && memcmp(fila, ultima, kFilaDump) == 0) {
      ++repetidas;
      continue;
    }
    if (repetidas) {
      fprintf(f, "%s                    *** ultima linea se repite %d %s ***\n", pre, repetidas + 1,
              "veces");
      repetidas = 0;
    }
    a_hexa(fila, static_cast<int>(n), hex);
    for (size_t i = 0; i < n; ++i) {
      unsigned char c = fila[i];
      if (style == 1) c = tabla_ebcdic_a_ascii[c];
      car[2 * i] = ' ';
      car[2 * i + 1] = es_imprimible(c) ? static_cast<char>(c) : '.';
    }
    car[2 * n] = '\0';
    fprintf(f, "%s%s\n%s%s\n", pre, hex, pre, car);
    ultima = completa ? fila : nullptr;
  }
  if (repetidas)
    fprintf(f, "%s                    *** ultima linea se repite %d %s ***\n", pre, repetidas + 1,
            "veces");
}

}  // namespace

void qorLog::escribe_dump(int level, int style, const char* pre, const unsigned char* data,
                          size_t length, bool diferir) {
  ultima_hora_ = ahora();
  FILE* f = archivo_ ? archivo_ : stderr;
  if (length > kDumpCorto && nivel <= 90) {
    filas_dump(f, pre, style, data, kDumpExtremo);
    fprintf(f, "%s             ***     Truncados (%d)     ***\n", pre,
            static_cast<int>(length - 2 * kDumpExtremo));
    filas_dump(f, pre, style, data + length - kDumpExtremo, kDumpExtremo);
  } else {
    filas_dump(f, pre, style, data, length);
  }
  flush_segun(level, f, diferir);
}

// ---------------------------------------------------------------------------
// rotation

void qorLog::rebobina(const FechaHora& t) {
  char dt[32];
  texto_fecha_hora(t, dt, sizeof dt);
  int pid = static_cast<int>(getpid());
  if (max_unumlog_ != 0) fprintf(archivo_, "*** REBOBINADO - %s ***\n", dt);

  // The old file is only let go once everything in it is on disk; otherwise
  // the same file goes on for the rest of the day.
  if (fflush(archivo_) != 0) {
    std::string err = errno_texto();
    fprintf(stderr, "*** ERROR EN REBOBINADO [%s] ==>  CONTINUA MISMO ARCHIVO ***\n", err.c_str());
    fprintf(archivo_, "*** ERROR EN REBOBINADO [%s] ==>  CONTINUA MISMO ARCHIVO ***\n", err.c_str());
    fecha_proceso_ = t.fecha();
    return;
  }
  if (fclose(archivo_) != 0) {
    std::string err = errno_texto();
    archivo_ = fopen(ruta_.c_str(), "a+e");
    da_buffer();
    fprintf(stderr, "*** ERROR EN REBOBINADO [%s] ==>  CONTINUA MISMO ARCHIVO ***\n", err.c_str());
    if (archivo_)
      fprintf(archivo_, "*** ERROR EN REBOBINADO [%s] ==>  CONTINUA MISMO ARCHIVO ***\n",
              err.c_str());
    fecha_proceso_ = t.fecha();
    return;
  }
  archivo_ = nullptr;

  char sufijo[16];
  snprintf(sufijo, sizeof sufijo, ".%08d", fecha_proceso_);
  std::string nuevo = ruta_ + sufijo;
  int error_rename = 0;
  if (max_unumlog_ != 0) {
    if (rename(ruta_.c_str(), nuevo.c_str()) == 0) {
      agrega_historico(nuevo);
      archivo_ = fopen(ruta_.c_str(), "w+e");
    } else {
      error_rename = errno;
      fprintf(stderr, "ERROR: ejecutando comando de rebobinado %s [%s]\n", dt,
              errno_texto(error_rename).c_str());
      archivo_ = fopen(ruta_.c_str(), "a+e");
    }
  } else {
    archivo_ = fopen(ruta_.c_str(), "w+e");
  }
  if (!archivo_) {
    fprintf(stderr, "PID %05ld =>NO SE PUDO ABRIR LOG %s, [%s]\n", static_cast<long>(pid),
            ruta_.c_str(), errno_texto().c_str());
  }
  da_buffer();
  if (archivo_) fprintf(archivo_, "*** REBOBINADO + %s ***\n", dt);
  fprintf(stderr, "PID %05d => *** REBOBINADO - %s ***\n", pid, dt);

  fecha_proceso_ = t.fecha();
  if (archivo_) {
    cabecera_proceso(archivo_, fecha_proceso_);
    fprintf(archivo_, "BUILD-DATE [%s-%s]\n", build_date_ ? build_date_->c_str() : "",
            build_time_ ? build_time_->c_str() : "");
    fprintf(archivo_, "%s \n", parametros_ ? parametros_ : "");
  }
  if (error_rename) {
    char texto[128];
    const char* err = strerror_r(error_rename, texto, sizeof texto);
    if (archivo_)
      fprintf(archivo_, "*** REBOBINADO ERROR- ERRNO=%d [%s] CMD=(rename %s %s)***\n\n",
              error_rename, err, ruta_.c_str(), nuevo.c_str());
    fprintf(stderr, "PID %05d => *** REBOBINADO ERROR- ERRNO=%d [%s] CMD=(rename %s %s)***\n\n",
            pid, error_rename, err, ruta_.c_str(), nuevo.c_str());
  }
}

// ---------------------------------------------------------------------------
// log thread and closing

int qorLog::svc() {
  int sin_flush = 0;  // entries written since the last flush
  for (;;) {
    ACE_Message_Block* mb = nullptr;
    if (getq(mb) == -1) break;
    if (mb->msg_type() == ACE_Message_Block::MB_HANGUP) {
      FILE* f = archivo_ ? archivo_ : stderr;
      fputs("bajando thread ...\n", f);
      fflush(f);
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
      const unsigned char* p = reinterpret_cast<const unsigned char*>(mb->rd_ptr()) + sizeof e;
      if (e.tipo == 1)
        escribe_linea(e.nivel, e.prefijo, reinterpret_cast<const char*>(p), e.largo ? e.largo - 1 : 0, diferir);
      else if (e.tipo == 2)
        escribe_dump(e.nivel, e.estilo, e.prefijo, p, e.largo, diferir);
      else if (e.tipo == 4)
        escribe_lineas(e.nivel, reinterpret_cast<const char*>(p), e.largo, diferir);
      else if (e.tipo == 3 && e.largo == sizeof(uint64_t))
        marca_alcanzada(p);
    }
    mb->release();
    if (!diferir) {
      if (flush_pendiente_) fflush(archivo_ ? archivo_ : stderr);
      flush_pendiente_ = false;
      sin_flush = 0;
    }
  }
  if (flush_pendiente_) fflush(archivo_ ? archivo_ : stderr);
  flush_pendiente_ = false;
  return 0;
}

void qorLog::marca_alcanzada(const unsigned char* payload) {
  uint64_t n = 0;
  memcpy(&n, payload, sizeof n);
  if (archivo_) fflush(archivo_);
  {
    std::lock_guard<std::mutex> g(marcas_mutex_);
    if (n > marcas_hechas_) marcas_hechas_ = n;
  }
  marcas_cv_.notify_all();
}

bool qorLog::vacia(int espera_ms) {
  entrega_lote();
  if (asincrono_ && hilo_activo_ && !cerrando_.load(std::memory_order_acquire)) {
    uint64_t n = 0;
    {
      std::lock_guard<std::mutex> g(marcas_mutex_);
      n = ++marcas_pedidas_;
    }
    encola(3, 0, 0, "", &n, sizeof n);
    std::unique_lock<std::mutex> g(marcas_mutex_);
    if (!marcas_cv_.wait_for(g, std::chrono::milliseconds(espera_ms), [&] { return marcas_hechas_ >= n; }))
      return false;
  }
  std::lock_guard<std::mutex> g(lock_);
  if (archivo_) fflush(archivo_);
  return true;
}

void qorLog::cierralog() {
  std::lock_guard<std::mutex> g(lock_);
  if (cerrado_.load()) return;
  fprintf(stderr, "cierralog 0\n");
  cerrando_.store(true, std::memory_order_release);
  fprintf(stderr, "cierralog 1\n");
  if (asincrono_ && hilo_activo_) {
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
  fprintf(stderr, "cierralog 8\n");
  if (archivo_) {
    fprintf(stderr, "cierralog 9\n");
    char dt[32];
    texto_fecha_hora(ahora(), dt, sizeof dt);
    fprintf(stderr, "cierralog 10\n");
    fprintf(archivo_, "*** FIN(%s) - %s ***\n", ruta_.c_str(), dt);
    fprintf(stderr, "cierralog 11\n");
    fflush(archivo_);
    fprintf(stderr, "cierralog 12\n");
    fclose(archivo_);
    fprintf(stderr, "cierralog 13\n");
    archivo_ = nullptr;
    fprintf(stderr, "cierralog 14\n");
  }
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
    delete l;
    return nullptr;
  }
  return l;
}

}  // namespace QOR
