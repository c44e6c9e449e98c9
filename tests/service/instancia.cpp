/*
 * Builds a temporary folder tree holding a copy of the agent, runs the agent from it as a child
 * process and reads back what it wrote. Instancia owns the tree and passes its path to each
 * Proceso as the output folder, so the instance must outlive the reading of a run's output. Tests
 * usually launch, poll the log for a known line, send a signal and wait for the exit status. The
 * text helpers then check the log's order and counts.
 */
#include "service/instancia.h"

#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

namespace prueba {

namespace fs = std::filesystem;

std::string lee_archivo(const std::string& ruta) {
  std::ifstream f(ruta, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

void escribe_archivo(const std::string& ruta, const std::string& texto) {
  std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
  f << texto;
}

bool existe(const std::string& ruta) { return fs::exists(ruta); }

Proceso::Proceso(const std::string& programa, const std::vector<std::string>& args,
                 const std::map<std::string, std::string>& entorno, const std::string& carpeta_salida) {
  // Counts across all instances, so several runs sharing one folder never overwrite each other's
  // output files.
  static int contador = 0;
  ++contador;
  ruta_out_ = carpeta_salida + "/salida." + std::to_string(contador) + ".out";
  ruta_err_ = carpeta_salida + "/salida." + std::to_string(contador) + ".err";
  OpcionesHijo op;
  op.entorno = entorno;
  op.salida = ruta_out_;
  op.error = ruta_err_;
  std::vector<std::string> argv;
  argv.push_back(programa);
  argv.insert(argv.end(), args.begin(), args.end());
  hijo_.reset(new Hijo(programa, argv, op));
}

Proceso::~Proceso() = default;

// A death by signal is mapped as shells do, 128 plus the signal number: SIGKILL (9) gives 137. The
// time-out value lies outside both ranges.
int Proceso::espera(std::chrono::milliseconds limite) {
  if (!hijo_->espera(static_cast<int>(limite.count()))) return -1000;
  const int st = hijo_->estado();
  return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
}

void Proceso::senal(int s) { hijo_->senal(s); }

Instancia::Instancia(const char* cfg) {
  std::string plantilla = (fs::temp_directory_path() / "tramex-svc-XXXXXX").string();
  // mkdtemp() replaces the X's in place, so it needs a writable, NUL-terminated copy.
  std::vector<char> buf(plantilla.begin(), plantilla.end());
  buf.push_back('\0');
  raiz_ = ::mkdtemp(buf.data());
  fs::create_directories(raiz_ + "/bin");
  fs::create_directories(raiz_ + "/log");
  fs::create_directories(raiz_ + "/data");
  fs::create_directories(raiz_ + "/scm");
  fs::copy_file(TRAMEX_BIN, programa());
  if (cfg) escribe_archivo(raiz_ + "/bin/ZEVKOR.cfg", cfg);
}

Instancia::~Instancia() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ec;
  fs::remove_all(raiz_, ec);
}

bool Instancia::espera_log(const std::string& texto, std::chrono::milliseconds limite,
                           const std::string& nombre) const {
  auto fin = std::chrono::steady_clock::now() + limite;
  // The log is read again on each pass and checked before the deadline, so text already present
  // succeeds even with a zero limit.
  while (log(nombre).find(texto) == std::string::npos) {
    if (std::chrono::steady_clock::now() >= fin) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::map<std::string, std::string> Instancia::entorno() const {
  std::map<std::string, std::string> e = {{"ZEVSCM_DIR", registro_scm()}, {"PROCESS_ID", ""}};
#ifdef ZEVSC_BIN
  e["ZEVSCM_HOST"] = ZEVSC_BIN;
#endif
  return e;
}

std::unique_ptr<Proceso> Instancia::lanza(const std::vector<std::string>& args) const {
  return std::make_unique<Proceso>(programa(), args, entorno(), raiz_);
}

bool en_orden(const std::string& texto, const std::vector<std::string>& piezas) {
  size_t desde = 0;
  for (const std::string& p : piezas) {
    size_t i = texto.find(p, desde);
    if (i == std::string::npos) return false;
    // Continues after the match, so pieces cannot overlap: "ab" does not hold {"ab", "b"}.
    desde = i + p.size();
  }
  return true;
}

// Counts without overlap: "aaa" holds "aa" once. The piece must not be empty, or the search would
// never advance.
int cuenta(const std::string& texto, const std::string& pieza) {
  int n = 0;
  for (size_t i = texto.find(pieza); i != std::string::npos; i = texto.find(pieza, i + pieza.size())) ++n;
  return n;
}

}  // namespace prueba
