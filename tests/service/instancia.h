// Test helpers: a throw-away agent instance (<tmp>/bin/Tramex, ZEVKOR.cfg,
// log/, data/, a private service registry) and the agent run as a process.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "comun/hijo.h"

namespace prueba {

// The settings of an agent that runs its event loop with nothing to serve:
// debug level 10 (the loop's lines are logged), a window covering the day,
// the three connections' internal roles.
inline constexpr const char* CFG_EN_BUCLE =
    "[ZEVKOR]\nDEBUG=10\nSTARTTIME=00:00:00\nENDTIME=23:59:59\n"
    "ROLINTERNO_1=C\nROLINTERNO_2=C\nROLINTERNO_3=C\n";

std::string lee_archivo(const std::string& ruta);
void escribe_archivo(const std::string& ruta, const std::string& texto);
bool existe(const std::string& ruta);

// A started program with its standard output and error captured in files.
class Proceso {
 public:
  // Starts `programa` with `args` (argv[0] is the program path); `entorno`
  // adds or replaces variables (an empty value removes the variable).
  Proceso(const std::string& programa, const std::vector<std::string>& args,
          const std::map<std::string, std::string>& entorno, const std::string& carpeta_salida);
  ~Proceso();  // kills a program still running (Hijo)
  Proceso(const Proceso&) = delete;
  Proceso& operator=(const Proceso&) = delete;

  pid_t pid() const { return hijo_->pid(); }
  // Waits for the end; the exit status (0..255), or -1000 on time-out.
  int espera(std::chrono::milliseconds limite);
  void senal(int s);
  std::string salida() const { return lee_archivo(ruta_out_); }
  std::string errores() const { return lee_archivo(ruta_err_); }

 private:
  std::string ruta_out_, ruta_err_;
  std::unique_ptr<Hijo> hijo_;
};

class Instancia {
 public:
  // Creates the folders and copies the agent; `cfg` is the configuration
  // file's text (nullptr: no configuration file).
  explicit Instancia(const char* cfg);
  ~Instancia();
  Instancia(const Instancia&) = delete;
  Instancia& operator=(const Instancia&) = delete;

  const std::string& raiz() const { return raiz_; }
  std::string programa() const { return raiz_ + "/bin/Tramex"; }
  std::string registro_scm() const { return raiz_ + "/scm"; }
  std::string ruta_log(const std::string& nombre = "ZEVKOR") const { return raiz_ + "/log/" + nombre + ".log"; }
  std::string log(const std::string& nombre = "ZEVKOR") const { return lee_archivo(ruta_log(nombre)); }
  // Waits until the log holds `texto`.
  bool espera_log(const std::string& texto, std::chrono::milliseconds limite,
                  const std::string& nombre = "ZEVKOR") const;
  // The environment every run gets: the private registry, the service host.
  std::map<std::string, std::string> entorno() const;
  // Runs the agent with `args` (after the program path).
  std::unique_ptr<Proceso> lanza(const std::vector<std::string>& args) const;

 private:
  std::string raiz_;
};

// True when `texto` holds every piece of `piezas` in this order.
bool en_orden(const std::string& texto, const std::vector<std::string>& piezas);
// Number of occurrences.
int cuenta(const std::string& texto, const std::string& pieza);

}  // namespace prueba
