#include "agent/local/local_writer.h"

#include <ace/Message_Block.h>
#include <ace/OS_NS_sys_socket.h>
#include <ace/OS_NS_sys_time.h>

#include <cerrno>
#include <cstring>
#include <new>
#include <string>

#include "agent/com/opciones_socket.h"
#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "agent/local/local_reader.h"
#include "agent/local/traza_registros.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/proto/clave_sesion_local.h"
#include "agent/hilos/cola.h"
#include "agent/proto/rol.h"
#include "agent/proto/unidad.h"
#include "agent/hilos/crea_tarea.h"
#include "libqor/log/qor_log.h"

namespace {

// Most bytes and data blocks of plain units gathered into one write to the
// client.
constexpr size_t MAX_LOTE = 262144;
constexpr size_t MAX_PIEZAS_LOTE = 64;

}  // namespace

LocalWriter::LocalWriter(unsigned rol, interface_conexion* conexion, interface_msg_queue* cola_host,
                         int indice, const AjustesConexion& ajustes, interface_msg_queue* cola_acceptor,
                         short es_mcas)
    : LocalWriterBase("LocalWriter", rol, conexion, cola_host, indice, ajustes, cola_acceptor, es_mcas),
      timeout_(ajustes.timeout),
      mmax_(ajustes.mmax),
      tmax_(ajustes.tmax_local) {}

LocalWriter::LocalWriter()
    : LocalWriter(ROL_GATEWAY, nullptr, nullptr, 0, AjustesConexion(), nullptr, 0) {}

LocalWriter::~LocalWriter() = default;

void LocalWriter::aplica_opciones_socket() {
  QOR::qorLog* lg = bitacora();
  const OpcionesSocket& op = ajustes_.socket;
  const ACE_HANDLE h = get_handle();
  SetTcpOption(h, "TCP_SNDBUF", op);
  SetTcpOption(h, "TCP_RCVBUF", op);
  lg->log(10, "%s::open()=>TCP_KEEPALIVE=%s, TCP_SNDBUF=%s, TCP_RCVBUF=%s\n", nombre_, op.keepalive.mostrado(),
          op.sndbuf.mostrado(), op.rcvbuf.mostrado());
  if (op.keepalive.entero() != 0) SetKeepaliveOptions(h, op);
  if (op.nodelay.entero() != 0)
    SetTcpOption(h, "TCP_NODELAY", op);
  else
    lg->log(10, "%s::open()=>sin TCP_NODELAY=%s\n", nombre_, op.nodelay.mostrado());
  int rcv = 0, snd = 0;
  int len = sizeof rcv;
  ACE_OS::getsockopt(h, SOL_SOCKET, SO_RCVBUF, reinterpret_cast<char*>(&rcv), &len);
  len = sizeof snd;
  ACE_OS::getsockopt(h, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<char*>(&snd), &len);
  lg->log(10, "%s::open()=>SO_RCVBUF=%d\n", nombre_, rcv);
  lg->log(10, "%s::open()=>SO_SNDBUF=%d\n", nombre_, snd);
}

LocalReaderBase* LocalWriter::crea_reader() {
  return crea_tarea<LocalReader>(get_handle(), cola_host_, rol_, ajustes_, conexion_, this, id_, puerto_local_);
}

int LocalWriter::svc() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  lg->log(10, "%s::svc()", nombre_);
  esperar_activacion();

  espera_.set_tmax(tmax_);
  const std::string& rol = ajustes_.rol;
  if (rol == "MCNG") {
    lg->log(300, "%s::svc() esMCNG.\n", nombre_);
    agregando_ = true;
  } else if (rol == "NGMC") {
    lg->log(300, "%s::svc() esNGMC.\n", nombre_);
  }
  try {
    expansor_.reset(new ExpansorBloques());
    if (agregando_) {
      armador_.reset(new ArmadorBloques());
      bloque_.reset(new BloqueAgregado(static_cast<size_t>(mmax_)));
    }
    lg->log(300, "%s::svc()=>asigna %d ..\n", nombre_, mmax_);
  } catch (const std::bad_alloc& e) {
    lg->log(0, "%s::Svc() badalloc ERROR new %d %s\n", nombre_, mmax_, e.what());
    expansor_.reset();
    armador_.reset();
  }

  // Plain units go to the client unchanged: the host reader may write them
  // itself while nothing waits here.
  if (!agregando_) salida_.habilita(get_handle(), msg_queue());

  const char letra = letra_rol(rol_);
  while (expansor_ && (!agregando_ || armador_)) {
    if (traza(lg, 10)) lg->log(10, "%s::svc()=>esperando un mensaje para monitor ROL=%c...\n", nombre_, letra);
    if (w->stop_requested.load()) break;

    ACE_Message_Block* mb = nullptr;
    if (!agregando_) {
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>antes lectura getq sin timeout ..\n", nombre_);
      if (getq(mb) == -1) {
        lg->log(0, "%s::svc()=>ERROR DECOLANDO %s\n", nombre_, std::strerror(errno));
        break;
      }
      // Below the per-unit traces the units already waiting leave together;
      // with the traces on, each unit keeps its own lines and write.
      if (!traza(lg, 10) && es_plana(mb)) {
        const int rc = envia_planas(mb, MAX_LOTE, MAX_PIEZAS_LOTE, timeout_);
        salida_.termina(mb);
        mb->release();
        if (rc != 0) break;
        if (hilos_reader() == 0) break;
        continue;
      }
    } else {
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>esMCNG valido bloqueLen >= mmax..\n", nombre_);
      if (bloque_->largo() >= bloque_->capacidad()) {
        lg->log(10, "%s::svc()=>supero max bloque.. %d", nombre_, static_cast<int>(bloque_->largo()));
        if (envia_agregado() != SEGUIR) break;
        continue;
      }
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>esMCNG valido espera == 0..\n", nombre_);
      int espera = tmax_;
      if (espera_.activa() && traza(lg, 300)) lg->log(300, "%s::svc()=>esMCNG calculo tstop..\n", nombre_);
      int ms = 0;
      const EsperaTmax::Estado estado = espera_.mira(ms);
      if (estado == EsperaTmax::Estado::vencida) {
        if (traza(lg, 10)) lg->log(10, "%s:svc()=>supero el tiempo espera mmax.. To%d", nombre_, ms);
        espera_.termina();
        if (bloque_->largo() != 0) {
          if (envia_agregado() != SEGUIR) break;
        } else if (traza(lg, 300)) {
          lg->log(300, "%s::svc()=>esMCNG bloqueLen==0 espera =0..\n", nombre_);
        }
        if (hilos_reader() == 0) break;
        continue;
      }
      if (estado == EsperaTmax::Estado::resta) {
        espera = ms;
        if (traza(lg, 10)) lg->log(10, "%s::svc()=>nueva espera.. To%d", nombre_, espera);
      } else if (traza(lg, 10)) {
        lg->log(10, "%s::svc()=>comienza espera mmax.. %d", nombre_, tmax_);
      }
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>esMCNG calculo tv y getq(mb,&tv)..\n", nombre_);
      ACE_Time_Value plazo = ACE_OS::gettimeofday() + ACE_Time_Value(espera / 1000, (espera % 1000) * 1000);
      if (getq(mb, &plazo) == -1) {
        if (errno != EWOULDBLOCK && errno != ETIME && errno != EAGAIN) {
          lg->log(0, "%s::svc()=>ERROR DECOLANDO %s\n", nombre_, std::strerror(errno));
          break;
        }
        if (hilos_reader() == 0) break;
        continue;
      }
    }
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>lectura getq() ..\n", nombre_);
    if (traza(lg, 10)) lg->log(10, "%s::svc()=>mensaje recibido para monitor ROL=%c...\n", nombre_, letra);
    int rc = atiende(mb);
    if (traza(lg, 100)) lg->log(100, "%s::svc()=>release mb.\n", nombre_);
    salida_.termina(mb);
    mb->release();
    if (traza(lg, 100)) lg->log(100, "%s::svc()=>set mb=0\n", nombre_);
    if (rc != SEGUIR) break;
    if (hilos_reader() == 0) break;
  }

  if (agregando_) lg->log(300, "%s::svc()=>elimino BloquePtr \n", nombre_);
  armador_.reset();
  cierre_conexion();
  lg->log(300, "%s::svc()=>Elimino buffer.ptr \n", nombre_);
  expansor_.reset();
  lg->log(10, "%s::svc()=>FIN", nombre_);
  return -1;
}

int LocalWriter::atiende(ACE_Message_Block* mb) {
  QOR::qorLog* lg = bitacora();
  if (mb->msg_type() == MB_COLGAR) {
    // What was gathered before the end still reaches the client.
    if (agregando_ && bloque_->largo() > 0) envia_agregado();
    lg->log(0, "%s::svc()=>DESCONECTANDO\n", nombre_);
    return TERMINAR;
  }
  if (mb->msg_type() != MB_DATOS) return SEGUIR;
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>enviando mensaje a %d...\n", nombre_, static_cast<int>(get_handle()));
  const unsigned char* p = reinterpret_cast<const unsigned char*>(mb->rd_ptr());
  const size_t n = mb->length();
  if (!es_plana(mb)) return bloque_del_host(p, n);
  return unidad_plana(p, n);
}

int LocalWriter::bloque_del_host(const unsigned char* p, size_t n) {
  QOR::qorLog* lg = bitacora();
  const int puerto_local = puerto_local_;
  const unsigned char tipo = p[4];
  const unsigned char* datos = p + PREFIJO_UNIDAD;
  uint32_t largo = static_cast<uint32_t>(n - PREFIJO_UNIDAD);
  if (tipo == 1)
    lg->log(50, "%s::Svc() info DESCOMPRESION OK length antes %d\n", nombre_, static_cast<int>(largo));
  else
    lg->log(50, "%s::Svc() info DESENCRIPCION OK length antes %d\n", nombre_, static_cast<int>(largo));

  if (agregando_) {
    // Order is kept: what was gathered before this block goes first.
    if (bloque_->largo() > 0 && envia_agregado() != SEGUIR) return TERMINAR;
    lg->log(10, "%s=>enviando comprimido\n", nombre_);
    if (!escribe_o_anota(p, n, timeout_, 1, 10, "%s::svc()=>ERROR ENVIANDO A H=%d error=%d,%d Puerto Local %d\n"))
      return TERMINAR;
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>enviado ..\n", nombre_);
    return SEGUIR;
  }

  if (tipo == 2) {
    if (!clave_cargada_ && conexion_ && conexion_->encriptar()) {
      std::atomic<bool> nunca{false};
      if (!carga_clave_sesion(expansor_->cifra(), nunca, nombre_, 10)) return TERMINAR;
      clave_cargada_ = true;
    }
    // A type-2 payload is the compressed records, enciphered: all of the
    // deciphered bytes are the compressed stream.
    if (!expansor_->abre_cifrado(datos, largo, nombre_, "%s::Svc() ERROR EN DESENCRIPCION Puerto Local %d\n",
                                 puerto_local))
      return TERMINAR;
  }

  if (largo == LONGITUD_LATIDO && datos[4] == 0x09) {
    if (traza(lg, 75)) lg->log(75, "%s=>latido KOR ...\n", nombre_);
    return SEGUIR;
  }
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>descomprimiendo ..\n", nombre_);
  const unsigned char* registros = nullptr;
  uint32_t total = 0;
  int rc = expansor_->descomprime(datos, largo, static_cast<uint32_t>(mmax_), registros, total);
  if (rc == ExpansorBloques::LARGO_EXCESIVO) {
    lg->log(0, "%s::Svc() ERROR EN DESCOMPRESION LARGO EXCESIVO %d Puerto Local %d\n", nombre_,
            static_cast<int>(total), puerto_local);
    return TERMINAR;
  }
  if (rc != ExpansorBloques::OK) {
    lg->log(0, "%s::Svc() Bloque mb\n", nombre_);
    lg->dump(0, 0, p, n < 64 ? n : 64);
    lg->log(0, "%s::Svc() buffer encriptado\n", nombre_);
    lg->dump(0, 0, datos, largo < 64 ? largo : 64);
    lg->log(0, "%s::Svc() ERROR EN DESCOMPRESION Puerto Local %d\n", nombre_, puerto_local);
    return TERMINAR;
  }
  if (traza(lg, 50)) lg->log(50, "%s::Svc() info DESCOMPRESION OK length actual %d\n", nombre_, static_cast<int>(total));
  traza_registros(lg, nombre_, "LocalWriter", false, registros, total);
  if (!escribe_o_anota(registros, total, timeout_, 10, 0, "%s::svc()=>ERROR ENVIANDO A H=%d error=%d,%d\n"))
    return TERMINAR;
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>envio OK \n", nombre_);
  return SEGUIR;
}

int LocalWriter::unidad_plana(const unsigned char* p, size_t n) {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 10)) lg->log(10, "%s::Svc() data sin comprimir\n", nombre_);
  if (!agregando_) {
    if (!escribe_o_anota(p, n, timeout_, 0, 0, entramado_->error_envio_planas)) return TERMINAR;
    if (traza(lg, 10)) lg->log(10, "%s::svc()=>envio OK \n", nombre_);
    return SEGUIR;
  }
  // One data block may carry several consecutive records (the host reader
  // gathers those of one read): each is added on its own, so a record never
  // straddles two blocks and no block exceeds MMAX.
  size_t off = 0;
  while (off < n) {
    Unidad u;
    int l = siguiente_unidad(p + off, n - off, u);
    if (l <= 0) l = static_cast<int>(n - off);  // not measurable: kept whole, as it came
    const size_t largo = static_cast<size_t>(l);
    if (largo > static_cast<size_t>(mmax_)) {
      lg->log(0, "%s::svc()=>ERROR UNIDAD DE %d BYTES MAYOR QUE MMAX=%d Puerto Local %d\n", nombre_,
              static_cast<int>(largo), mmax_, puerto_local_);
      return TERMINAR;
    }
    if (!bloque_->cabe(largo) && envia_agregado() != SEGUIR) return TERMINAR;
    if (traza(lg, 10))
      lg->log(10, "%s::svc()=>copio mb al bloque. len=%d lenmb=%d\n", nombre_, static_cast<int>(bloque_->largo()),
              static_cast<int>(largo));
    // After a successful send the buffer is empty and the unit (<= MMAX) fits.
    if (!bloque_->agrega(p + off, largo)) return TERMINAR;
    if (traza(lg, 10)) lg->log(10, "%s::svc()=> bloque. len=%d\n", nombre_, static_cast<int>(bloque_->largo()));
    off += largo;
  }
  return SEGUIR;
}

int LocalWriter::envia_agregado() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>es envio.\n", nombre_);
  const bool cifrar = conexion_ && conexion_->encriptar();
  if (cifrar && !clave_cargada_) {
    std::atomic<bool> nunca{false};
    if (!carga_clave_sesion(armador_->cifra(), nunca, nombre_, 10)) return TERMINAR;
    clave_cargada_ = true;
  }
  // A failed compression keeps the records and is tried again after a
  // pause; when it keeps failing the session ends rather than spin or drop.
  int rc = bloque_->arma(*armador_, cifrar, 1, 2, INTENTOS_COMPRESION, PAUSA_COMPRESION_MS, w->stop_requested, [&] {
    lg->log(0, "%s::svc()=>ERROR en compresion. Puerto Local %d\n", nombre_, puerto_local_);
  });
  if (rc == ArmadorBloques::ERROR_COMPRESION) {
    lg->log(0, "%s::svc()=>ERROR en compresion tras %d intentos, se cierra la sesion. Puerto Local %d\n", nombre_,
            INTENTOS_COMPRESION, puerto_local_);
    return TERMINAR;
  }
  if (rc == ArmadorBloques::ERROR_CIFRADO) {
    lg->log(0, "%s::Svc() ERROR EN CIFRADO Puerto Local %d\n", nombre_, puerto_local_);
    return TERMINAR;
  }
  if (cifrar && traza(lg, 10))
    lg->log(10, "%s::Svc() info luego del cifrado length %u\n", nombre_, armador_->ultimo_payload());
  const auto& piezas = armador_->piezas();
  if (armador_->hubo_division())
    lg->log(0, "%s::svc()=>bloque de %d bytes dividido en %d partes (largo maximo %d)\n", nombre_,
            static_cast<int>(bloque_->largo()), static_cast<int>(piezas.size()), MAX_BLOQUE);
  for (const auto& pz : piezas) {
    if (traza(lg, 10)) {
      lg->log(10, "%s::svc()=>szlargo %04d.\n", nombre_, static_cast<int>(pz.longitud));
      lg->log(10, "%s::svc()=>asigno largo.\n", nombre_);
    }
  }
  // All pieces lie back to back: one write.
  const size_t total = piezas.empty() ? 0 : piezas.back().inicio + piezas.back().longitud;
  if (total > 0 && !escribe_o_anota(armador_->salida(), total, timeout_, 0, 0,
                                     "%s::svc()=>ERROR ENVIANDO A H=%d  error=%d,%d Puerto Local %d\n"))
    return TERMINAR;
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>limpio variables.\n", nombre_);
  if (traza(lg, 100)) lg->log(100, "%s::svc()=>inicializo %d.\n", nombre_, mmax_);
  bloque_->vacia();
  espera_.termina();
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>envio OK \n", nombre_);
  return SEGUIR;
}
