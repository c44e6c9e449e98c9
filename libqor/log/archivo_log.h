// QOR::ArchivoLog - the log's daily file: opening (paths from the instance
// root, the process date of an existing file, the header), the history of
// dated copies, the rotation on the first line of a new local date, the
// write steps with the mode's buffering and flush rule, and the closing line.
//
// It takes no lock: its owner calls it under the writers' lock, or only from
// the log thread in the asynchronous modes. With no file open the write steps
// go to standard error.
#pragma once

#include <cstddef>
#include <cstdio>
#include <deque>
#include <memory>
#include <string>

#include "libqor/util/utilidades.h"

namespace QOR {

class ArchivoLog {
 public:
  // The buffering and the flush rule of LOGBUF mode `logbuf` (1 to 6; any
  // other value means 2):
  //   LOGBUF  buffer  flushed after   modo
  //   1, 4    none    level-0 lines   1, 4
  //   2, 5    512     every line      2
  //   3, 6    8192    level-0 lines   3
  // `max_unumlog`: dated copies kept.
  ArchivoLog(int max_unumlog, int logbuf);
  ~ArchivoLog();
  ArchivoLog(const ArchivoLog&) = delete;
  ArchivoLog& operator=(const ArchivoLog&) = delete;

  // Builds the paths from the environment variable `root_variable`, reads the
  // process date of an existing file, opens it, writes the header and
  // rebuilds the history. 0 or -1.
  int abre(const char* name, const char* extension, const char* root_variable);
  // Rebuilds the history from the dated copies in the log folder, purging the
  // oldest beyond the limit. Number of copies found, or -1.
  int max_unumlog();
  void set_cabecera(const std::string* build_date, const std::string* build_time, const char* parametros);

  // ---- write steps ----------------------------------------------------------
  // A flush the mode asks for is done at once, or, with `diferir`, only
  // noted until flush_diferido().
  void escribe_linea(int level, const char* prefijo, const char* texto, size_t largo, bool diferir = false);
  // A run of whole lines (`level`: the lowest level among them).
  void escribe_lineas(int level, const char* texto, size_t largo, bool diferir = false);
  void escribe_dump(int level, int style, const char* prefijo, const unsigned char* data, size_t length,
                    bool cortado, bool diferir = false);
  // The flush put off by the write steps, if one is owed.
  void flush_diferido();
  // Flushes the file, if one is open.
  void flush();
  // Writes `texto` where lines go (the file, or standard error) and flushes it.
  void escribe_y_vacia(const char* texto);
  // Writes the closing line and closes the file; the closing sequence's
  // progress lines 9 to 14 go to standard error. Nothing when none is open.
  void cierra();

  FILE* archivo() const { return archivo_; }
  int modo() const { return modo_; }
  const std::string& ruta() const { return ruta_; }
  const std::string& nombre() const { return nombre_; }
  const std::string& raiz() const { return raiz_; }
  int fecha_proceso() const { return fecha_proceso_; }
  const std::deque<std::string>& historico() const { return historico_; }

 private:
  FILE* salida() const { return archivo_ ? archivo_ : stderr; }
  void flush_segun(int level, FILE* f, bool diferir);
  // Starts a new file when the local date has changed since the current one
  // was started.
  void revisa_fecha();
  void rebobina(const FechaHora& t);
  void agrega_historico(const std::string& ruta);
  void da_buffer();
  void cabecera_proceso(FILE* f, int fecha);

  FILE* archivo_ = nullptr;      // the open log file
  FILE* archivo_aux_ = nullptr;  // only while reading the old process date
  std::string ruta_;             // full path of the current file
  std::string nombre_;           // basename of ruta_
  std::string raiz_;             // instance root, forward slashes, trailing "/"
  int fecha_proceso_ = 0;        // yyyymmdd the current file belongs to
  int max_unumlog_ = 10;         // dated copies kept
  std::deque<std::string> historico_;  // dated copies, oldest first
  int modo_ = 2;
  std::unique_ptr<char[]> buffer_;
  size_t buffer_size_ = 0;
  int buffer_mode_ = _IONBF;
  FechaHora ultima_hora_;
  bool flush_pendiente_ = false;  // a deferred flush is owed
  const std::string* build_date_ = nullptr;
  const std::string* build_time_ = nullptr;
  const char* parametros_ = nullptr;
};

}  // namespace QOR
