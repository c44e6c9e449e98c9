/*
 * Starts a child program with fork and execve, and tracks it until it is reaped. The constructor
 * sets up descriptors, folder and environment; vivo() polls with waitpid, and espera() repeats
 * that poll until a deadline. Whichever of vivo() or mata() reaps the child stores its wait status
 * and sets terminado_, which keeps later calls from waiting on or signalling that pid again.
 */
#include "comun/hijo.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

extern char** environ;

namespace prueba {

namespace {

// The parent's environment with `cambios` applied, as "NAME=value" texts.
std::vector<std::string> entorno_hijo(const std::map<std::string, std::string>& cambios) {
  std::map<std::string, std::string> vars;
  for (char** e = environ; *e; ++e) {
    const char* igual = std::strchr(*e, '=');
    // Splits at the first '=' only, so "A=b=c" gives name "A" and value "b=c".
    if (igual) vars[std::string(*e, static_cast<size_t>(igual - *e))] = igual + 1;
  }
  for (const auto& kv : cambios) {
    if (kv.second.empty())
      vars.erase(kv.first);
    else
      vars[kv.first] = kv.second;
  }
  std::vector<std::string> r;
  for (const auto& kv : vars) r.push_back(kv.first + "=" + kv.second);
  return r;
}

}  // namespace

Hijo::Hijo(const std::string& programa, const std::vector<std::string>& argv, const OpcionesHijo& op) {
  // Everything the child needs is prepared before the fork: after it, only
  // async-signal-safe calls.
  std::vector<std::string> env_txt = entorno_hijo(op.entorno);
  std::vector<std::string> arg_txt(argv);
  std::vector<char*> envp, args;
  // These pointers refer into env_txt and arg_txt, which must stay unchanged until execve; both
  // arrays end in a null pointer.
  for (auto& s : env_txt) envp.push_back(&s[0]);
  envp.push_back(nullptr);
  for (auto& s : arg_txt) args.push_back(&s[0]);
  args.push_back(nullptr);

  int in[2] = {-1, -1}, out[2] = {-1, -1};
  if (op.tuberias && (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)) return;
  pid_ = fork();
  if (pid_ == 0) {
    if (op.tuberias) {
      // dup2 copies do not inherit O_CLOEXEC, so 0, 1 and 2 survive execve while the original pipe
      // ends close.
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
    } else {
      const int nulo = open("/dev/null", O_RDONLY);
      const int fo = open(op.salida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int fe = open(op.error.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      dup2(nulo, 0);
      dup2(fo, 1);
      dup2(fe, 2);
    }
    // Default signal handling in the child whatever the test runner set.
    sigset_t todas;
    sigemptyset(&todas);
    sigprocmask(SIG_SETMASK, &todas, nullptr);
    if (!op.carpeta.empty() && chdir(op.carpeta.c_str()) != 0) _exit(126);
    execve(programa.c_str(), args.data(), envp.data());
    // _exit skips the parent's atexit handlers and stdio buffers. A failed execve shows up as exit
    // status 127, with pid_ still positive.
    _exit(127);
  }
  if (op.tuberias) {
    close(in[0]);
    // While the parent held this write end, reading salida_ would never reach end of file.
    close(out[1]);
    if (pid_ > 0) {
      entrada_ = in[1];
      salida_ = out[0];
    } else {
      close(in[1]);
      close(out[0]);
    }
  }
}

Hijo::~Hijo() {
  mata();
  if (entrada_ >= 0) close(entrada_);
  if (salida_ >= 0) close(salida_);
}

bool Hijo::vivo() {
  if (pid_ <= 0 || terminado_) return false;
  int st = 0;
  if (waitpid(pid_, &st, WNOHANG) == pid_) {
    terminado_ = true;
    estado_ = st;
    return false;
  }
  return true;
}

bool Hijo::espera(int ms) {
  const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (vivo()) {
    if (std::chrono::steady_clock::now() >= fin) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  // Distinguishes a child that ended from one that never started, for which vivo() is also false.
  return pid_ > 0;
}

void Hijo::senal(int s) {
  if (pid_ > 0 && !terminado_) kill(pid_, s);
}

void Hijo::mata() {
  if (pid_ > 0 && !terminado_) {
    kill(pid_, SIGKILL);
    int st = 0;
    waitpid(pid_, &st, 0);
    terminado_ = true;
    estado_ = st;
  }
}

}  // namespace prueba
