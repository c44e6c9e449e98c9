/*
 * Polls the shared st_wrk for the key and hands it to one task's cipher; a stop seen while waiting
 * returns before the cipher is touched.
 */
#include "agent/proto/clave_sesion_local.h"

#include <ace/OS_NS_unistd.h>

#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "libqor/codec/cifra.h"
#include "libqor/log/qor_log.h"

bool carga_clave_sesion(Cifra& cifra, const std::atomic<bool>& salir, const char* nombre,
                        int nivel_comparacion) {
  st_wrk* w = st_wrk::instancia();
  unsigned char clave[32];
  int vueltas = 0;
  while (!w->clave_sesion(clave)) {
    if (salir.load() || w->stop_requested.load()) return false;
    // The first miss logs at once (vueltas is 0), then every 100th one does.
    if (vueltas % 100 == 0) bitacora()->log(nivel_comparacion, "comparacion %d", 0);
    ++vueltas;
    ACE_OS::sleep(ACE_Time_Value(0, 10000));
  }
  cifra.set_log(bitacora());
  Cifrado_i* aes = cifra.obtener('3');
  bool ok = aes && aes->set_clave(clave, sizeof clave, 0) == 0;
  // Wipe the stack copy; the cipher keeps its own.
  volatile unsigned char* v = clave;
  // Writing through a volatile pointer keeps the compiler from dropping these stores as dead.
  for (size_t i = 0; i < sizeof clave; ++i) v[i] = 0;
  if (ok) bitacora()->log(400, "%s::svc() clave de encripcion.\n", nombre);
  return ok;
}
