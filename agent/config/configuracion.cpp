// Provisional minimal store over ACE's heap configuration (no traces yet).
#include "agent/config/configuracion.h"

#include <ace/Configuration_Import_Export.h>
#include <ace/Guard_T.h>
#include <cstdlib>

Configuracion::Configuracion() = default;
Configuracion::~Configuracion() = default;

int Configuracion::open() {
  if (abierto_) return 0;
  int r = heap_.open(16);
  abierto_ = true;
  return r;
}

int Configuracion::load(const char* file, const char* folder) {
  if (!abierto_ && open() != 0) return -1;
  std::string path = std::string(folder) + "/" + file;
  ACE_Ini_ImpExp imp(heap_);
  return imp.import_config(path.c_str());
}

int Configuracion::crea_seccion(const char* name) {
  if (!abierto_ && open() != 0) return -1;
  ACE_Configuration_Section_Key k;
  return heap_.open_section(heap_.root_section(), name, 1, k);
}

int Configuracion::set(const char* section, const char* key, const char* value) {
  ACE_Guard<ACE_Thread_Mutex> g(lock_);
  ACE_Configuration_Section_Key k;
  if (heap_.open_section(heap_.root_section(), section, 0, k) != 0) return -1;
  return heap_.set_string_value(k, key, value ? value : "") == 0 ? 0 : -1;
}

std::string Configuracion::get(const char* section, const char* key, bool empty_default) {
  std::string r = empty_default ? "" : "0";
  ACE_Guard<ACE_Thread_Mutex> g(lock_);
  ACE_Configuration_Section_Key k;
  if (heap_.open_section(heap_.root_section(), section, 0, k) != 0) return r;
  ACE_TString v;
  if (heap_.get_string_value(k, key, v) == 0) r = v.c_str();
  return r;
}

int Configuracion::get_int(const char* section, const char* key) {
  ACE_Guard<ACE_Thread_Mutex> g(lock_);
  ACE_Configuration_Section_Key k;
  if (heap_.open_section(heap_.root_section(), section, 0, k) != 0) return 0;
  ACE_TString v;
  if (heap_.get_string_value(k, key, v) != 0) return 0;
  return atoi(v.c_str());
}

std::vector<std::string> Configuracion::get_names(const char* section) {
  std::vector<std::string> out;
  ACE_Configuration_Section_Key k;
  if (heap_.open_section(heap_.root_section(), section, 0, k) != 0) return out;
  ACE_TString name;
  ACE_Configuration::VALUETYPE t;
  for (int i = 0; heap_.enumerate_values(k, i, name, t) == 0; ++i) out.emplace_back(name.c_str());
  return out;
}

void Configuracion::set_log(QOR::qorLog* log) { log_ = log; }
