#include "service/instancia.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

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
  static int contador = 0;
  ++contador;
  ruta_out_ = carpeta_salida + "/salida." + std::to_string(contador) + ".out";
  ruta_err_ = carpeta_salida + "/salida." + std::to_string(contador) + ".err";

  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const char* igual = std::strchr(*e, '=');
    if (igual) vars[std::string(*e, static_cast<size_t>(igual - *e))] = igual + 1;
  }
  for (const auto& kv : entorno) {
    if (kv.second.empty())
      vars.erase(kv.first);
    else
      vars[kv.first] = kv.second;
  }
  std::vector<std::string> env_txt;
  for (const auto& kv : vars) env_txt.push_back(kv.first + "=" + kv.second);
  std::vector<char*> envp, argv;
  for (auto& s : env_txt) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args_txt;
  args_txt.push_back(programa);
  args_txt.insert(args_txt.end(), args.begin(), args.end());
  for (auto& s : args_txt) argv.push_back(s.data());
  argv.push_back(nullptr);

  int fo = ::open(ruta_out_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  int fe = ::open(ruta_err_.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  pid_ = ::fork();
  if (pid_ == 0) {
    ::dup2(fo, 1);
    ::dup2(fe, 2);
    int fn = ::open("/dev/null", O_RDONLY);
    ::dup2(fn, 0);
    // Default signal handling in the child whatever the test runner set.
    sigset_t todas;
    sigemptyset(&todas);
    ::sigprocmask(SIG_SETMASK, &todas, nullptr);
    ::execve(programa.c_str(), argv.data(), envp.data());
    ::_exit(127);
  }
  ::close(fo);
  ::close(fe);
}

Proceso::~Proceso() {
  if (pid_ > 0 && !terminado_) {
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }
}

int Proceso::espera(std::chrono::milliseconds limite) {
  if (terminado_) return estado_;
  auto fin = std::chrono::steady_clock::now() + limite;
  while (true) {
    int st = 0;
    pid_t r = ::waitpid(pid_, &st, WNOHANG);
    if (r == pid_) {
      terminado_ = true;
      estado_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
      return estado_;
    }
    if (std::chrono::steady_clock::now() >= fin) return -1000;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

void Proceso::senal(int s) {
  if (pid_ > 0 && !terminado_) ::kill(pid_, s);
}

Instancia::Instancia(const char* cfg) {
  std::string plantilla = (fs::temp_directory_path() / "tramex-svc-XXXXXX").string();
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
  std::error_code ec;
  fs::remove_all(raiz_, ec);
}

bool Instancia::espera_log(const std::string& texto, std::chrono::milliseconds limite,
                           const std::string& nombre) const {
  auto fin = std::chrono::steady_clock::now() + limite;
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
    desde = i + p.size();
  }
  return true;
}

int cuenta(const std::string& texto, const std::string& pieza) {
  int n = 0;
  for (size_t i = texto.find(pieza); i != std::string::npos; i = texto.find(pieza, i + pieza.size())) ++n;
  return n;
}

}  // namespace prueba
