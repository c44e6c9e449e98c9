// Proceso - a child program for integration tests: arguments without a
// shell, standard input and output on pipes, lines read with a time limit,
// and an end that never leaves the child behind.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

namespace prueba {

class Proceso {
 public:
  explicit Proceso(const std::vector<std::string>& argv) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      dup2(out[1], 2);
      std::vector<char*> a;
      for (const auto& s : argv) a.push_back(const_cast<char*>(s.c_str()));
      a.push_back(nullptr);
      execv(a[0], a.data());
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    entrada_ = in[1];
    salida_ = out[0];
  }
  ~Proceso() {
    termina(SIGKILL);
    if (entrada_ >= 0) close(entrada_);
    if (salida_ >= 0) close(salida_);
  }
  Proceso(const Proceso&) = delete;
  Proceso& operator=(const Proceso&) = delete;

  // Waits up to `ms` for a line that contains `texto`; returns it ("" when
  // none came). Every line read is kept in todo().
  std::string espera_linea(const std::string& texto, int ms = 5000) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      size_t nl;
      while ((nl = pendiente_.find('\n')) != std::string::npos) {
        std::string l = pendiente_.substr(0, nl);
        pendiente_.erase(0, nl + 1);
        todo_ += l + "\n";
        if (l.find(texto) != std::string::npos) return l;
      }
      const auto ahora = std::chrono::steady_clock::now();
      if (ahora >= fin || !lee(static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(fin - ahora).count())))
        return "";
    }
  }

  // Waits for the exit (up to `ms`); the exit status, or -1 on time-out.
  int espera_fin(int ms = 10000) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (pid_ > 0) {
      int st = 0;
      pid_t r = waitpid(pid_, &st, WNOHANG);
      if (r == pid_) {
        pid_ = -1;
        while (lee(0)) {
        }
        estado_ = WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
        return estado_;
      }
      if (std::chrono::steady_clock::now() >= fin) return -1;
      lee(10);
    }
    return estado_;
  }

  void escribe(const std::string& linea) {
    if (entrada_ >= 0) (void)!write(entrada_, linea.data(), linea.size());
  }
  void senal(int s) {
    if (pid_ > 0) kill(pid_, s);
  }
  // Everything read so far (lines already handed out and the rest).
  std::string todo() {
    while (lee(0)) {
    }
    return todo_ + pendiente_;
  }
  bool vivo() const { return pid_ > 0; }

 private:
  bool lee(int ms) {
    pollfd p{salida_, POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char b[4096];
    ssize_t n = read(salida_, b, sizeof b);
    if (n <= 0) return false;
    pendiente_.append(b, static_cast<size_t>(n));
    return true;
  }
  void termina(int s) {
    if (pid_ > 0) {
      kill(pid_, s);
      int st;
      waitpid(pid_, &st, 0);
      pid_ = -1;
    }
  }

  pid_t pid_ = -1;
  int entrada_ = -1;
  int salida_ = -1;
  int estado_ = -1;
  std::string pendiente_;
  std::string todo_;
};

// The value of "clave=<n>" in a summary line, or -1.
inline long campo(const std::string& linea, const std::string& clave) {
  const std::string k = " " + clave + "=";
  size_t p = linea.find(k);
  if (p == std::string::npos) return -1;
  return std::strtol(linea.c_str() + p + k.size(), nullptr, 10);
}

}  // namespace prueba
