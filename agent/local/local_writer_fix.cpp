/*
 * Sends a fixed-record client what the host side queued, on the handler's own thread. svc()
 * prepares the decoder and gives control to the base class loop, which comes back through
 * atiende_datos with a data block and through sigue() to learn whether to go on. Plain units leave
 * in gathered writes; other blocks go through escribe_bloque, which expands them into expansor_'s
 * buffer and writes them record by record.
 */
#include "agent/local/local_writer_fix.h"

#include <ace/Message_Block.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "agent/local/local_reader_fix.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/hilos/cola.h"
#include "agent/proto/unidad.h"
#include "agent/hilos/crea_o_nulo.h"
#include "libqor/log/qor_log.h"

namespace {
// Attempts for each record of a block.
constexpr int INTENTOS_REGISTRO = 10;
}  // namespace

LocalWriterFix::LocalWriterFix(interface_conexion* escritor, const AjustesConexion& ajustes)
    : LocalWriterBase("LocalWriterFix", escritor, ajustes), timeout_(ajustes.timeout) {
  texto_open_ = "%s::open H=%d ROL=%c Port=%d\n";
  texto_sin_reader_ = "%s::Svc() badalloc Error new LocalReader %s\n";
  entramado_ = &ENTRAMADO_FIX;
}

LocalWriterFix::LocalWriterFix() : LocalWriterFix(nullptr, AjustesConexion()) {}

LocalWriterFix::~LocalWriterFix() = default;

LocalReaderBase* LocalWriterFix::crea_reader() {
  return crea_o_nulo<LocalReaderFix>(get_handle(), conexion_, ajustes_, id_);
}

int LocalWriterFix::svc() {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::svc()", nombre_);
  ajusta_marcas_cola(*msg_queue(), ajustes_, nombre_);
  esperar_activacion();
  try {
    expansor_.reset(new ExpansorBloques());
  } catch (const std::bad_alloc& e) {
    lg->log(0, "%s::Svc() badalloc Error new 50k %s\n", nombre_, e.what());
  }

  // Without the decoder the loop is skipped but the shutdown below still runs, so a failed
  // allocation ends in a closed client, not an idle one.
  if (expansor_) atiende_cola();

  cierre_conexion();
  expansor_.reset();
  lg->log(10, "%s::svc()=>FIN", nombre_);
  return 0;
}

// Replaces the base test instead of extending it, so the reader check has to be repeated here.
bool LocalWriterFix::sigue() { return hilos_reader() != 0 && !st_wrk::instancia()->out_of_hours.load(); }

bool LocalWriterFix::atiende_datos(ACE_Message_Block* mb) {
  QOR::qorLog* lg = bitacora();
  // The 0 lifts the limit on the number of blocks gathered, leaving MAX_LOTE bytes as the bound.
  const bool ok = es_plana(mb) ? envia_planas(mb, MAX_LOTE, 0, timeout_) == 0
                               : escribe_bloque(reinterpret_cast<const unsigned char*>(mb->rd_ptr()), mb->length());
  if (ok && traza(lg, 10)) lg->log(10, "%s::svc()=>envio OK \n", nombre_);
  return ok;
}

bool LocalWriterFix::escribe_bloque(const unsigned char* p, size_t n) {
  QOR::qorLog* lg = bitacora();
  const uint32_t largo = static_cast<uint32_t>(n - PREFIJO_UNIDAD);
  anota_bloque(p[4], largo, 0);
  // Every block type is taken as compressed only.
  static const TextosDescompresion textos = {
      0,
      "%s::Svc() ERROR EN DESCOMPRESION LARGO EXCESIVO %d\n",
      "%s::Svc() ERROR EN DESCOMPRESION\n",
      false,
  };
  const unsigned char* registros = nullptr;
  uint32_t total = 0;
  if (!descomprime(p, n, p + PREFIJO_UNIDAD, largo, MAX_DESCOMPRIMIDO, textos, registros, total)) return false;
  size_t off = 0;
  while (off < total) {
    // Record length: its four EBCDIC digits plus one. A length that cannot be
    // a record, or one running past the block, ends the walk.
    const size_t resto = total - off;
    // With total 300, digits 0120 at offset 0 give l = 121; at 121 only 179 bytes remain, so
    // digits 0200 (l = 201) end the walk. Digits 0000 give 1 and end it too, and a tail shorter
    // than the prefix is not read at all.
    const int l = resto >= PREFIJO_UNIDAD ? valor_digitos(registros + off) + 1 : 0;
    if (l <= 1 || static_cast<size_t>(l) > resto) {
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>salimos largo es cero\n", nombre_);
      break;
    }
    lg->log(0, "%s::svc()=>data descomp 5 bytes (%u),((%d)) %d\n", nombre_, static_cast<unsigned>(l), 5,
            static_cast<int>(total));
    if (!escribe_o_anota(registros + off, static_cast<size_t>(l), timeout_, INTENTOS_REGISTRO, 0,
                         "%s::svc()=>ERROR ENVIANDO A H=%d error=%d,%d\n"))
      break;
    off += static_cast<size_t>(l);
  }
  return true;
}
