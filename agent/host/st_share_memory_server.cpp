// QORZEV::st_share_memory_server: the session store on ACE's memory-mapped
// shared memory.
#include "agent/host/st_share_memory_server.h"

#include <ace/OS_NS_stdlib.h>
#include <ace/OS_NS_unistd.h>
#include <ace/Shared_Memory_MM.h>
#include <fcntl.h>
#include <new>

#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "libqor/log/qor_log.h"

namespace QORZEV {

st_share_memory_server::st_share_memory_server() {
  const char* root = ACE_OS::getenv("ZEVROOTDIR");
  ruta = std::string(root ? root : "/tmp") + "/data/sesiones.dat";
  QOR::qorLog* lg = bitacora();
  lg->log(10, "iniciando share-memory en %s\n", ruta.c_str());

  libera_mapeo();
  ACE_OS::unlink(ruta.c_str());

  // A fresh 8-byte file, zero-filled by the mapping, shared read-write. When
  // the data folder is missing the mapping is not made and base stays null.
  memoria = new (std::nothrow) ACE_Shared_Memory_MM(ruta.c_str(), LONGITUD, O_RDWR | O_CREAT,
                                                    ACE_DEFAULT_FILE_PERMS, PROT_RDWR, ACE_MAP_SHARED);
  if (memoria) base = static_cast<char*>(memoria->malloc());
}

st_share_memory_server::~st_share_memory_server() { libera_mapeo(); }

void st_share_memory_server::libera_mapeo() {
  if (memoria) {
    memoria->close();
    delete memoria;
  }
  memoria = nullptr;
  base = nullptr;
}

void st_share_memory_server::cerrar() {
  libera_mapeo();
  ACE_OS::unlink(ruta.c_str());
}

}  // namespace QORZEV
