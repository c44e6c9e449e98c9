// ComandosZevsc - the verbs of the zevsc tool, in the service control tool's
// syntax ("key= value" pairs), over a ServiceControl:
//   create NAME binPath= CMD [DisplayName= TEXT] [start= auto|demand|disabled|N]
//          [error= ignore|normal|severe|critical] [depend= A/B] [obj= ACCOUNT]
//   delete NAME | start NAME | stop NAME | query NAME | qc NAME | interrogate NAME
//   config NAME [DisplayName= TEXT] [start= ...]
//   description NAME TEXT
//   failure NAME reset= SECONDS|INFINITE actions= restart/MS[/restart/MS...]
//   list [PATTERN]   CSV "Nombre;Alias;Path;Version;Proceso" (pattern default "%")
// Results go to `out`, failures to `err` as "[SC] <Call> FAILED <n>:\n\n<text>".
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "platform/service/service_control.h"

class ComandosZevsc {
 public:
  ComandosZevsc(ZEV::ServiceControl& sc, std::ostream& out, std::ostream& err);

  // Runs one command (args without the program name); returns the exit status.
  int ejecuta(const std::vector<std::string>& args);

  // One CSV field: double quotes removed (as the listing consumers expect)
  // and the separator replaced, so a value never splits a line.
  static std::string campo_csv(const std::string& valor);

 private:
  int uso();
  int fallo(const char* llamada);
  int crea(const std::string& nombre, const std::vector<std::string>& opciones);
  int configura(const std::string& nombre, const std::vector<std::string>& opciones);
  int fallos(const std::string& nombre, const std::vector<std::string>& opciones);
  int consulta(const std::string& nombre);
  int consulta_config(const std::string& nombre);
  int lista(const std::string& patron);

  ZEV::ServiceControl& sc_;
  std::ostream& out_;
  std::ostream& err_;
  int timeout_ms_;
};
