/*
 * Keeps one log file per process date and moves it aside when the local date changes. Opening
 * recovers the date of an existing file, appends a header and rebuilds the list of dated copies;
 * after that, line writes check the clock first and may rotate before their text goes out.
 * Rotation closes the stream, renames the file with its old date and feeds the copy to the same
 * purge that opening uses. The write steps pick their stream through one accessor, so output falls
 * back to standard error while no file is open. Opening must come first, since the paths and the
 * process date used by rotation are set there.
 */
#include "libqor/log/archivo_log.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "libqor/log/formato_log.h"

namespace QOR {

namespace {

const char kFechaProceso[] = "***    FECHA DE PROCESO";

// A range check on the parts, not a calendar check: 20240131 gives month 1 and day 31 and passes,
// while 0, the "no date found" value, fails the lower bound.
bool fecha_valida(int yyyymmdd) {
  int m = yyyymmdd / 100 % 100, d = yyyymmdd % 100;
  return yyyymmdd >= 10000101 && m >= 1 && m <= 12 && d >= 1 && d <= 31;
}

}  // namespace

ArchivoLog::ArchivoLog(int max_unumlog, int logbuf) : max_unumlog_(max_unumlog) {
  switch (logbuf) {
    case 1: modo_ = 1; buffer_mode_ = _IONBF; buffer_size_ = 0; break;
    case 3: case 6: modo_ = 3; buffer_mode_ = _IOFBF; buffer_size_ = 8192; break;
    case 4: modo_ = 4; buffer_mode_ = _IONBF; buffer_size_ = 0; break;
    default: modo_ = 2; buffer_mode_ = _IOFBF; buffer_size_ = 512; break;
  }
  // The buffer belongs to this object and is handed to stdio, so it must outlive any stream using
  // it. The destructor closes the file in its body, before the members are destroyed.
  if (buffer_size_) buffer_.reset(new char[buffer_size_]);
}

ArchivoLog::~ArchivoLog() {
  if (archivo_) fclose(archivo_);
}

// setvbuf is only valid before any other operation on a stream, so this has to run right after
// each fopen. The one buffer is reused from stream to stream, which works because the previous one
// is closed by then.
void ArchivoLog::da_buffer() {
  if (!archivo_) return;
  if (setvbuf(archivo_, buffer_size_ ? buffer_.get() : nullptr, buffer_mode_, buffer_size_) != 0)
    fprintf(stderr, "problemas en setbuf!!!\n");
}

void ArchivoLog::cabecera_proceso(FILE* f, int fecha) {
  fprintf(f, "%s %.2d/%.2d/%.4d    ***\n", kFechaProceso, fecha % 100, fecha / 100 % 100,
          fecha / 10000);
}

// ---------------------------------------------------------------------------
// opening

int ArchivoLog::abre(const char* name, const char* extension, const char* root_variable) {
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
      // Each opening appends another process-date line, so the search stops at the first one, even
      // if its date turns out to be unusable.
      if (strncmp(linea, kFechaProceso, sizeof kFechaProceso - 1) != 0) continue;
      // The marker is 23 characters and a space follows, so the date fills positions 24 to 33 and
      // the line needs at least 34 characters.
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

  FechaHora t = FormatoLog::ahora();
  ultima_hora_ = t;
  // Keeping the file's own date makes a late restart rotate properly: a file of 20240131 reopened
  // on 20240201 is renamed with suffix .20240131 at the first line written.
  fecha_proceso_ = fecha_leida ? fecha_leida : t.fecha();
  char dt[32];
  fecha_hora_texto(t, dt, sizeof dt);
  fprintf(archivo_, "*** INICIO(%s) ***\n", ruta_.c_str());
  fprintf(archivo_, "*** INICIO(%s) - %s ***\n", ruta_.c_str(), dt);
  cabecera_proceso(archivo_, fecha_proceso_);
  fflush(archivo_);

  // A failure to read the folder also returns -1, but the log file stays open.
  return max_unumlog() < 0 ? -1 : 0;
}

// Only the pointers are kept and they are read again at each rotation, so what they point to must
// live as long as this object may rotate.
void ArchivoLog::set_cabecera(const std::string* build_date, const std::string* build_time,
                              const char* parametros) {
  build_date_ = build_date;
  build_time_ = build_time;
  parametros_ = parametros;
}

// ---------------------------------------------------------------------------
// history

int ArchivoLog::max_unumlog() {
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
    // Eight digits must follow the last dot. A shorter extension ends the loop at its terminating
    // null, so nothing past the name is read.
    for (int i = 1; i <= 8; ++i)
      if (punto[i] < '0' || punto[i] > '9') {
        fechado = false;
        break;
      }
    if (fechado) nombres.emplace_back(n);
  }
  closedir(d);
  // With a common prefix, yyyymmdd suffixes sort by name in date order, which puts the oldest
  // first as the purge expects.
  std::sort(nombres.begin(), nombres.end());
  int agregados = 0;
  for (const std::string& n : nombres) {
    if (n.compare(0, nombre_.size(), nombre_) != 0) continue;
    std::string ruta = carpeta + "/" + n;
    agrega_historico(ruta);
    fprintf(stderr, "qorLog::max_unumlog()=>%s PID=%d\n", ruta.c_str(), static_cast<int>(getpid()));
    ++agregados;
  }
  // Counts the copies found, including those just purged: 12 files with a limit of 10 return 12.
  return agregados;
}

void ArchivoLog::agrega_historico(const std::string& ruta) {
  historico_.push_back(ruta);
  if (historico_.size() <= static_cast<size_t>(max_unumlog_)) return;
  size_t exceso = historico_.size() - static_cast<size_t>(max_unumlog_);
  size_t i = 0;
  // Makes one attempt per excess entry. A copy that is already gone counts as deleted; one that
  // can't be deleted stays listed and is stepped over. With 12 entries and a limit of 10, a
  // failure on the first still removes the second and leaves 11.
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
// write steps

void ArchivoLog::flush_segun(int level, FILE* f, bool diferir) {
  if (modo_ != 2 && level != 0) return;
  if (diferir)
    flush_pendiente_ = true;
  else
    fflush(f);
}

void ArchivoLog::flush_diferido() {
  if (flush_pendiente_) fflush(salida());
  flush_pendiente_ = false;
}

void ArchivoLog::flush() {
  if (archivo_) fflush(archivo_);
}

void ArchivoLog::escribe_y_vacia(const char* texto) {
  FILE* f = salida();
  fputs(texto, f);
  fflush(f);
}

void ArchivoLog::revisa_fecha() {
  FechaHora t = FormatoLog::ahora();
  ultima_hora_ = t;
  if (archivo_ && t.fecha() != fecha_proceso_) rebobina(t);
}

void ArchivoLog::escribe_lineas(int level, const char* texto, size_t largo, bool diferir) {
  revisa_fecha();
  // Fetched after the date check, because a rotation replaces the stream or leaves none.
  FILE* f = salida();
  fwrite(texto, 1, largo, f);
  flush_segun(level, f, diferir);
}

void ArchivoLog::escribe_linea(int level, const char* pre, const char* texto, size_t largo, bool diferir) {
  revisa_fecha();
  FILE* f = salida();
  fputs(pre, f);
  fwrite(texto, 1, largo, f);
  if (largo == 0 || texto[largo - 1] != '\n') fputc('\n', f);
  flush_segun(level, f, diferir);
}

// There is no date check here, so a dump made after midnight stays in the current file and the
// next line does the rotation.
void ArchivoLog::escribe_dump(int level, int style, const char* pre, const unsigned char* data, size_t length,
                              bool cortado, bool diferir) {
  ultima_hora_ = FormatoLog::ahora();
  FILE* f = salida();
  FormatoLog::dump(f, pre, style, data, length, cortado);
  flush_segun(level, f, diferir);
}

// ---------------------------------------------------------------------------
// rotation

void ArchivoLog::rebobina(const FechaHora& t) {
  char dt[32];
  fecha_hora_texto(t, dt, sizeof dt);
  int pid = static_cast<int>(getpid());
  if (max_unumlog_ != 0) fprintf(archivo_, "*** REBOBINADO - %s ***\n", dt);

  // The old file is only let go once everything in it is on disk; otherwise
  // the same file goes on for the rest of the day.
  if (fflush(archivo_) != 0) {
    std::string err = errno_texto();
    fprintf(stderr, "*** ERROR EN REBOBINADO [%s] ==>  CONTINUA MISMO ARCHIVO ***\n", err.c_str());
    fprintf(archivo_, "*** ERROR EN REBOBINADO [%s] ==>  CONTINUA MISMO ARCHIVO ***\n", err.c_str());
    // Taking the new date even on failure keeps every following line from trying the rotation
    // again.
    fecha_proceso_ = t.fecha();
    return;
  }
  if (fclose(archivo_) != 0) {
    std::string err = errno_texto();
    // After fclose the stream is unusable even if it failed, so the file is reopened, in append
    // mode to keep its contents.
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
  // Uses the date of the file being closed, so it must run before fecha_proceso_ moves to the new
  // day.
  snprintf(sufijo, sizeof sufijo, ".%08d", fecha_proceso_);
  std::string nuevo = ruta_ + sufijo;
  int error_rename = 0;
  if (max_unumlog_ != 0) {
    if (rename(ruta_.c_str(), nuevo.c_str()) == 0) {
      agrega_historico(nuevo);
      archivo_ = fopen(ruta_.c_str(), "w+e");
    } else {
      // Saved at once, since the calls below can change errno; it is reported again in the log
      // after the new header.
      error_rename = errno;
      fprintf(stderr, "ERROR: ejecutando comando de rebobinado %s [%s]\n", dt,
              errno_texto(error_rename).c_str());
      // The old contents are still under this name, so append rather than truncate.
      archivo_ = fopen(ruta_.c_str(), "a+e");
    }
  } else {
    // With a limit of 0 no copy is kept and the day's contents are discarded by truncation.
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
    // The GNU strerror_r returns the message pointer, which need not be texto.
    const char* err = strerror_r(error_rename, texto, sizeof texto);
    if (archivo_)
      fprintf(archivo_, "*** REBOBINADO ERROR- ERRNO=%d [%s] CMD=(rename %s %s)***\n\n",
              error_rename, err, ruta_.c_str(), nuevo.c_str());
    fprintf(stderr, "PID %05d => *** REBOBINADO ERROR- ERRNO=%d [%s] CMD=(rename %s %s)***\n\n",
            pid, error_rename, err, ruta_.c_str(), nuevo.c_str());
  }
}

// ---------------------------------------------------------------------------
// closing

void ArchivoLog::cierra() {
  if (!archivo_) return;
  fprintf(stderr, "cierralog 9\n");
  char dt[32];
  fecha_hora_texto(FormatoLog::ahora(), dt, sizeof dt);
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

}  // namespace QOR
