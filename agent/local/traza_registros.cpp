/*
 * Walks a block of records for the trace, relying on siguiente_unidad for the length of each one
 * and leaving the data unchanged.
 */
#include "agent/local/traza_registros.h"

#include "agent/config/bitacora.h"
#include "agent/proto/unidad.h"
#include "libqor/log/qor_log.h"

void traza_registros(QOR::qorLog* lg, const char* nombre, const char* clase, bool item_con_clase,
                     const unsigned char* p, size_t n) {
  if (!traza(lg, 300)) return;
  lg->log(300, "%s::svc()=>%s asigno iteracion ptrAux=buffer.ptr bytes %d..\n", nombre, clase, static_cast<int>(n));
  const char* clase_item = item_con_clase ? clase : "";
  const char* separador = item_con_clase ? " " : "";
  size_t off = 0;
  int item = 0;
  // A tail shorter than a prefix ends the walk without the failure line.
  while (off + PREFIJO_UNIDAD <= n) {
    Unidad u;
    const int l = siguiente_unidad(p + off, n - off, u);
    // Stopping here also keeps the loop finite, since such a length would not move off forward.
    if (l <= 0) {
      lg->log(300, "%s::svc()=>falla longitud header iteracion\n", nombre);
      break;
    }
    lg->log(300, "%s::svc()=>%s iteracion set puntero[ultimo] %d\n", nombre, clase, static_cast<int>(off));
    lg->log(300, "%s::svc()=>%s%siteracion data descomp bytes (%u),item %d, bloque %d\n", nombre, clase_item, separador,
            static_cast<unsigned>(l), item++, static_cast<int>(n));
    // A record longer than 31 bytes shows just its first 31.
    lg->dump(300, 1, p + off, l < 31 ? static_cast<size_t>(l) : 31);
    off += static_cast<size_t>(l);
  }
}
