// Process - the parsed command line and the process start-up of the agent.
#pragma once

#include <memory>
#include <string>

#include "agent/service/datos_arranque.h"
#include "agent/service/titulo_proceso.h"

class Process {
 public:
  static Process* instancia();

  // Program start before the command handling: instance root, ZEVROOTDIR,
  // version line, then ejecuta(). Returns the process exit status.
  int arranque(int argc, char* argv[]);

  // The whole command handling; returns the exit status (0, -1 or 1).
  int ejecuta(int argc, char* argv[], const char* service_name, const char* config_file,
              const char* section, const char* build_date, const char* build_time);
  // Parses the options into the fields below; 0, or 1 when the usage text
  // must be shown (unknown option, missing value, start type not above 0).
  int procesa_opciones(int argc, char* argv[]);
  // The two run modes of ejecuta(): foreground (-d) and under the service
  // dispatcher. Both return 0.
  int ejecuta_consola(const char* section);
  int ejecuta_servicio();
  // Moves into the instance, loads the configuration and (unless only_config)
  // opens the log. 0 or -1.
  int inicializa(const char* config_file, const char* section, bool only_config);

  int inicio = 0;
  std::string program_name;
  std::string service_name;
  bool install = false;
  bool remove = false;
  bool start = false;
  bool stop = false;
  bool set_startup = false;
  bool console = false;
  int start_type = 2;
  int puerto = 0;
  int id = 0;
  int orden = 0;
  char dependencias[256] = {};
  int handler_remoto = -1;
  std::string build_date;
  std::string build_time;
  // The store, the section, the version line and the dump; the main task's.
  DatosArranque datos;

 private:
  // The copies of the arguments the whole run works on.
  std::unique_ptr<TituloProceso> titulo_;
};
