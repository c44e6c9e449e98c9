// QORZEV::st_share_memory_server - the agent's session store: a small
// file-backed shared memory area, <root>/data/sesiones.dat.
//
// The area is created afresh (any previous file is removed first) when the
// singleton is first obtained and removed again by cerrar(). The agent writes
// nothing into it; other processes may open the file while it exists.
#pragma once

#include <ace/Recursive_Thread_Mutex.h>
#include <ace/Singleton.h>
#include <string>

class ACE_Shared_Memory_MM;

namespace QORZEV {

class st_share_memory_server {
 public:
  // Size of the area in bytes.
  static constexpr size_t LONGITUD = 8;

  // Deletes the mapping (if any), clears the pointers and removes the file;
  // the result of the removal is not checked.
  void cerrar();

  // Path of the backing file.
  const std::string& ruta_archivo() const { return ruta; }
  // First byte of the mapping; null when the mapping could not be made or
  // after cerrar().
  char* direccion() const { return base; }

  ~st_share_memory_server();

 private:
  friend class ACE_Singleton<st_share_memory_server, ACE_Recursive_Thread_Mutex>;
  st_share_memory_server();
  st_share_memory_server(const st_share_memory_server&) = delete;
  st_share_memory_server& operator=(const st_share_memory_server&) = delete;

  // Unmaps and deletes the mapping object.
  void libera_mapeo();

  std::string ruta;                        // "<root>/data/sesiones.dat"
  ACE_Shared_Memory_MM* memoria = nullptr; // the mapping object
  char* base = nullptr;                    // first byte of the mapping
};

// The process-wide session store, created on first use and destroyed by ACE's
// object manager at exit.
typedef ACE_Singleton<st_share_memory_server, ACE_Recursive_Thread_Mutex> SHARE_MEMORY_SERVER;

}  // namespace QORZEV
