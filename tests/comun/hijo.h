// Hijo - a program a test starts: an argument list without a shell, an
// optional folder to run in, changes to the environment (an empty value
// removes the variable), and standard input, output and error either on
// files (/dev/null by default) or on pipes the test reads and writes. A
// child still running when the object goes is killed and reaped, so no test
// leaves one behind. The one place where tests and benchmarks fork.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace prueba {

struct OpcionesHijo {
  std::string carpeta;                         // working folder ("": the test's)
  std::map<std::string, std::string> entorno;  // variables to set ("" removes)
  std::string salida = "/dev/null";            // file for standard output
  std::string error = "/dev/null";             // file for standard error
  // Standard input and output (with error) on pipes instead of the files.
  bool tuberias = false;
};

class Hijo {
 public:
  // Starts `programa` with `argv` (argv[0] included, as the program sees it).
  Hijo(const std::string& programa, const std::vector<std::string>& argv, const OpcionesHijo& op = {});
  ~Hijo();
  Hijo(const Hijo&) = delete;
  Hijo& operator=(const Hijo&) = delete;

  // False when the program could not be started.
  bool arrancado() const { return pid_ > 0; }
  pid_t pid() const { return pid_; }
  // True while the program runs (reaps it once it has ended).
  bool vivo();
  // Waits up to `ms` for the end; true when it ended.
  bool espera(int ms);
  // The wait status of the ended program (waitpid's).
  int estado() const { return estado_; }
  void senal(int s);
  // Kills a program still running and reaps it.
  void mata();

  // With tuberias: the write end of its standard input and the read end of
  // its standard output and error (-1 otherwise).
  int entrada() const { return entrada_; }
  int salida() const { return salida_; }

 private:
  pid_t pid_ = -1;
  bool terminado_ = false;
  int estado_ = 0;
  int entrada_ = -1;
  int salida_ = -1;
};

}  // namespace prueba
