// Proceso - a child program the test talks to: standard input and output
// on pipes, lines read with a time limit (Hijo starts and ends it).
#pragma once

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <string>
#include <vector>

#include "comun/hijo.h"

namespace prueba {

class Proceso {
 public:
  explicit Proceso(const std::vector<std::string>& argv) : hijo_(argv.at(0), argv, con_tuberias()) {}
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

  // Waits for the exit (up to `ms`), reading its output meanwhile; the exit
  // status (128 + the signal after a signal), or -1 on time-out.
  int espera_fin(int ms = 10000) {
    const auto fin = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (hijo_.vivo()) {
      if (std::chrono::steady_clock::now() >= fin) return -1;
      lee(10);
    }
    if (!hijo_.arrancado()) return -1;
    while (lee(0)) {
    }
    const int st = hijo_.estado();
    return WIFEXITED(st) ? WEXITSTATUS(st) : 128 + WTERMSIG(st);
  }

  void escribe(const std::string& linea) {
    if (hijo_.entrada() >= 0) (void)!write(hijo_.entrada(), linea.data(), linea.size());
  }
  void senal(int s) { hijo_.senal(s); }
  // Everything read so far (lines already handed out and the rest).
  std::string todo() {
    while (lee(0)) {
    }
    return todo_ + pendiente_;
  }
  bool vivo() { return hijo_.vivo(); }
  pid_t pid() const { return hijo_.pid(); }

 private:
  static OpcionesHijo con_tuberias() {
    OpcionesHijo op;
    op.tuberias = true;
    return op;
  }
  bool lee(int ms) {
    if (hijo_.salida() < 0) return false;
    pollfd p{hijo_.salida(), POLLIN, 0};
    if (poll(&p, 1, ms) <= 0) return false;
    char b[4096];
    ssize_t n = read(hijo_.salida(), b, sizeof b);
    if (n <= 0) return false;
    pendiente_.append(b, static_cast<size_t>(n));
    return true;
  }

  Hijo hijo_;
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
