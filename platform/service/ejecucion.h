// Runs an outside program with an argument list (fork + exec, never a
// shell), its standard output and error collected, waited for with an upper
// bound. Used by the service-control layer to drive the system's service
// manager tool.
#pragma once

#include <string>
#include <vector>

namespace ZEV {

struct ResultadoEjecucion {
  int estado = -1;           // exit status 0..255; -1 when it did not exit normally
  bool vencido = false;      // killed after the time limit
  int error_inicio = 0;      // errno when the program could not be started
  std::string salida;        // standard output
  std::string error;         // standard error
};

// Runs argv[0] (a path, or a name looked up in PATH) with argv. The program
// gets /dev/null as standard input and is killed (SIGKILL) once limite_ms
// have passed. 0 when it ran and exited (whatever its status), -1 when it
// could not be started or its end could not be waited for (error_inicio) or
// it was killed (vencido).
int ejecuta_programa(const std::vector<std::string>& argv, int limite_ms, ResultadoEjecucion& r);

// The full path of `programa`: unchanged when it holds a '/', else the first
// executable file of that name in PATH; empty when there is none.
std::string busca_en_path(const std::string& programa);

}  // namespace ZEV
