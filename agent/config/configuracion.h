// Configuracion - the agent's INI configuration store with typed lookups.
#pragma once

#include <ace/Configuration.h>
#include <ace/Thread_Mutex.h>
#include <string>
#include <vector>

namespace QOR { class qorLog; }

class Configuracion {
 public:
  Configuracion();
  virtual ~Configuracion();

  int open();
  // Imports "<folder>/<file>"; 0 on success.
  int load(const char* file, const char* folder);
  int crea_seccion(const char* name);
  int set(const char* section, const char* key, const char* value);
  // "0" (or "" with empty_default) for a missing section or key.
  std::string get(const char* section, const char* key, bool empty_default = false);
  // 0 for a missing section or key; atoi of the stored text otherwise.
  int get_int(const char* section, const char* key);
  std::vector<std::string> get_names(const char* section);
  // Attaches (or detaches with null) the log used for the store's own traces.
  void set_log(QOR::qorLog* log);

 private:
  // Opens the heap on first use (load and crea_seccion); 0 or its error.
  int abre_heap();

  QOR::qorLog* log_ = nullptr;
  ACE_Thread_Mutex lock_;
  ACE_Configuration_Heap heap_;
  bool abierto_ = false;
};
