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
#include "agent/proto/rol.h"
#include "agent/proto/unidad.h"
#include "agent/hilos/crea_tarea.h"
#include "libqor/log/qor_log.h"

namespace {
// Attempts for each record of a block.
constexpr int INTENTOS_REGISTRO = 10;
}  // namespace

LocalWriterFix::LocalWriterFix(unsigned rol, interface_conexion* conexion, interface_msg_queue* cola_host,
                               int indice, const AjustesConexion& ajustes, interface_msg_queue* cola_acceptor,
                               short es_mcas)
    : LocalWriterBase("LocalWriterFix", rol, conexion, cola_host, indice, ajustes, cola_acceptor, es_mcas),
      timeout_(ajustes.timeout) {
  texto_open_ = "%s::open H=%d ROL=%c Port=%d\n";
  texto_sin_reader_ = "%s::Svc() badalloc Error new LocalReader %s\n";
  entramado_ = &ENTRAMADO_FIX;
}

LocalWriterFix::LocalWriterFix()
    : LocalWriterFix(ROL_GATEWAY, nullptr, nullptr, 0, AjustesConexion(), nullptr, 0) {}

LocalWriterFix::~LocalWriterFix() = default;

LocalReaderBase* LocalWriterFix::crea_reader() {
  return crea_tarea<LocalReaderFix>(get_handle(), cola_host_, rol_, ajustes_, conexion_, this, id_);
}

int LocalWriterFix::svc() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  lg->log(10, "%s::svc()", nombre_);
  ajusta_marcas_cola(*msg_queue(), ajustes_, nombre_);
  esperar_activacion();
  try {
    expansor_.reset(new ExpansorBloques());
  } catch (const std::bad_alloc& e) {
    lg->log(0, "%s::Svc() badalloc Error new 50k %s\n", nombre_, e.what());
  }

  const char letra = letra_rol(rol_);
  while (expansor_) {
    if (traza(lg, 10)) lg->log(10, "%s::svc()=>esperando un mensaje para monitor ROL=%c...\n", nombre_, letra);
    ACE_Message_Block* mb = nullptr;
    if (getq(mb) == -1) {
      lg->log(0, "%s::svc()=>ERROR DECOLANDO %s\n", nombre_, std::strerror(errno));
      break;
    }
    Bloque dueno(mb);
    if (traza(lg, 10)) lg->log(10, "%s::svc()=>mensaje recibido para monitor ROL=%c...\n", nombre_, letra);
    if (mb->msg_type() == MB_COLGAR) {
      lg->log(0, "%s::svc()=>DESCONECTANDO\n", nombre_);
      break;
    }
    if (mb->msg_type() == MB_DATOS) {
      if (traza(lg, 10)) lg->log(10, "%s::svc()=>enviando mensaje a %d...\n", nombre_, static_cast<int>(get_handle()));
      if (!atiende(mb)) break;
      if (traza(lg, 10)) lg->log(10, "%s::svc()=>envio OK \n", nombre_);
    }
    dueno.reset();
    if (hilos_reader() == 0 || w->out_of_hours.load()) break;
  }

  cierre_conexion();
  expansor_.reset();
  lg->log(10, "%s::svc()=>FIN", nombre_);
  return 0;
}

bool LocalWriterFix::atiende(ACE_Message_Block* mb) {
  if (!es_plana(mb)) return escribe_bloque(reinterpret_cast<const unsigned char*>(mb->rd_ptr()), mb->length());
  return envia_planas(mb, MAX_LOTE, 0, timeout_) == 0;
}

bool LocalWriterFix::escribe_bloque(const unsigned char* p, size_t n) {
  QOR::qorLog* lg = bitacora();
  const uint32_t largo = static_cast<uint32_t>(n - PREFIJO_UNIDAD);
  if (p[4] == 1)
    lg->log(0, "%s::Svc() info DESCOMPRESION OK length antes %u\n", nombre_, largo);
  else
    lg->log(0, "%s::Svc() info DESENCRIPCION OK length antes %u\n", nombre_, largo);
  // Every block type is taken as compressed only.
  const unsigned char* registros = nullptr;
  uint32_t total = 0;
  const int rc = expansor_->descomprime(p + PREFIJO_UNIDAD, largo, MAX_DESCOMPRIMIDO, registros, total);
  if (rc == ExpansorBloques::LARGO_EXCESIVO) {
    lg->log(0, "%s::Svc() ERROR EN DESCOMPRESION LARGO EXCESIVO %d\n", nombre_, static_cast<int>(total));
    return false;
  }
  if (rc != ExpansorBloques::OK) {
    lg->log(0, "%s::Svc() ERROR EN DESCOMPRESION\n", nombre_);
    return false;
  }
  lg->log(0, "%s::Svc() info DESCOMPRESION OK length actual %d\n", nombre_, static_cast<int>(total));
  size_t off = 0;
  while (off < total) {
    // Record length: its four EBCDIC digits plus one. A length that cannot be
    // a record, or one running past the block, ends the walk.
    const size_t resto = total - off;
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
