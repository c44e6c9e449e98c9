// DatosArranque - what the agent's start-up gathers for its main task: the
// configuration store and the agent's section in it, the version line and
// the parameter dump.
//
// Process owns the one instance and hands it to Service_ before the main task
// runs; nothing outside agent/config and agent/service reads the store (the
// tasks get AjustesConexion). The log's header points at the dump, so it
// lives as long as Process, which ACE's object manager destroys after st_wrk
// has closed the log (Process is the first singleton main creates).
#pragma once

#include <string>

#include "agent/config/configuracion.h"

struct DatosArranque {
  Configuracion config;
  std::string seccion = "ZEVKOR";
  // "<folder>/<program>;<build date>,<build time>;<file version>;<computer>":
  // VERSION in the dump and in the presentation to the host.
  std::string version;
  // The instance root: the folder the agent works in once Process::inicializa
  // has moved there (the sessions' KOR.id lives there).
  std::string raiz = ".";
  // The "PARAMETROS" dump; the log repeats it at the top of every rotated file.
  char parametros[7996] = {};
};
