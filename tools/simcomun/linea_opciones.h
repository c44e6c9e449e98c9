// What the simulators share in reading their command line: a walk over the
// options with their values and the text of the first error, the key text's
// default, and the start of main.
#pragma once

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>

#include "agent/proto/respuesta_7.h"

namespace sim {

// True when `t` is a whole decimal number within [minimo, maximo]; it goes to v.
inline bool numero(const char* t, long long minimo, long long maximo, long long& v) {
  char* fin = nullptr;
  v = std::strtoll(t, &fin, 10);
  return *t && !*fin && v >= minimo && v <= maximo;
}

// The options one by one. Every reader returns false once it has set the
// error text, so that a parser ends with `return false`.
class Linea_opciones {
 public:
  Linea_opciones(int argc, char** argv, std::string& error) : argc_(argc), argv_(argv), error_(error) {}

  // Moves to the next option; false past the last one.
  bool siguiente() {
    if (++i_ >= argc_) return false;
    opcion_ = argv_[i_];
    return true;
  }
  const std::string& opcion() const { return opcion_; }

  // The word after the option into v; without one, "<option> needs a value".
  bool valor(const char*& v) {
    if (i_ + 1 >= argc_) return falla(opcion_ + " needs a value");
    v = argv_[++i_];
    return true;
  }
  // The value into `destino` as a text.
  bool texto(std::string& destino) {
    const char* v = nullptr;
    if (!valor(v)) return false;
    destino = v;
    return true;
  }
  // The value into `destino` as a whole number within [minimo, maximo];
  // otherwise (no value either) the error is `motivo`.
  template <class T>
  bool numero(long long minimo, long long maximo, T& destino, const char* motivo) {
    const char* v = nullptr;
    long long n = 0;
    if (!valor(v) || !sim::numero(v, minimo, maximo, n)) return falla(motivo);
    destino = static_cast<T>(n);
    return true;
  }
  bool falla(std::string motivo) {
    error_ = std::move(motivo);
    return false;
  }

 private:
  int argc_;
  char** argv_;
  std::string& error_;
  int i_ = 0;
  std::string opcion_;
};

// The session key's fixed text: the environment variable when set and not
// empty, else the built-in one.
inline std::string texto_clave_inicial(const char* variable) {
  const char* k = std::getenv(variable);
  return k && *k ? k : TEXTO_CLAVE_DEFECTO;
}

// The start of a simulator's main: reads the command line with `lee` (on a
// usage error prints "<programa>: <error>" and the usage, and gives false:
// exit status 2) and ignores SIGPIPE, so that a peer's close shows as a
// failed send.
template <class Opciones>
bool arranca(int argc, char** argv, Opciones& o, bool (*lee)(int, char**, Opciones&, std::string&),
             const char* programa, const char* uso) {
  std::string error;
  if (!lee(argc, argv, o, error)) {
    std::fprintf(stderr, "%s: %s\n%s", programa, error.c_str(), uso);
    return false;
  }
  std::signal(SIGPIPE, SIG_IGN);
  return true;
}

}  // namespace sim
