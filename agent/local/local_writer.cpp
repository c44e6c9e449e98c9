/*
 * Runs the thread that empties a local client's queue onto its socket, either passing data on as
 * it comes or gathering plain records into larger blocks first. svc() builds the codecs and then
 * stays in the base class loop, which calls toma() for the next queue block and atiende_datos() to
 * handle it, until one of them reports the end. In gathering mode toma(), unidad_plana() and
 * bloque_del_host() share bloque_ and its clock espera_, and envia_agregado() is the one place
 * that sends and empties the block. The connection is closed after the loop, on this same thread.
 */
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
#include "agent/proto/unidad.h"
#include "agent/hilos/crea_o_nulo.h"
#include "libqor/log/qor_log.h"

namespace {

// Most bytes and data blocks of plain units gathered into one write to the
// client.
constexpr size_t MAX_LOTE = 262144;
// The block that starts a batch counts as one of these pieces and is sent whatever its size; the
// byte limit only decides whether further blocks join it.
constexpr size_t MAX_PIEZAS_LOTE = 64;

}  // namespace

LocalWriter::LocalWriter(interface_conexion* escritor, const AjustesConexion& ajustes)
    : LocalWriterBase("LocalWriter", escritor, ajustes),
      timeout_(ajustes.timeout),
      mmax_(ajustes.mmax),
      tmax_(ajustes.tmax_local) {
  // Turns on the level-100 lines that atiende_cola() writes around the release of each block.
  traza_liberacion_ = true;
}

LocalWriter::LocalWriter() : LocalWriter(nullptr, AjustesConexion()) {}

LocalWriter::~LocalWriter() = default;

// open() calls this before it adds the client's port to nombre_ and before the reader exists, so
// these lines carry the bare class name and the options are set before either thread uses the
// socket.
void LocalWriter::aplica_opciones_socket() {
  QOR::qorLog* lg = bitacora();
  const OpcionesSocket& op = ajustes_.socket;
  const ACE_HANDLE h = get_handle();
  SetTcpOption(h, "TCP_SNDBUF", op);
  SetTcpOption(h, "TCP_RCVBUF", op);
  lg->log(10, "%s::open()=>TCP_KEEPALIVE=%s, TCP_SNDBUF=%s, TCP_RCVBUF=%s\n", nombre_, op.keepalive.mostrado(),
          op.sndbuf.mostrado(), op.rcvbuf.mostrado());
  // A value of zero in either setting means the option is not touched here, not that it is
  // switched off: the socket keeps what it had.
  if (op.keepalive.entero() != 0) SetKeepaliveOptions(h, op);
  if (op.nodelay.entero() != 0)
    SetTcpOption(h, "TCP_NODELAY", op);
  else
    lg->log(10, "%s::open()=>sin TCP_NODELAY=%s\n", nombre_, op.nodelay.mostrado());
  TrazaBuffersSocket(h, nombre_, "open");
}

// open() has already set id_ to the client's port, so the reader gets it too. A null result makes
// open() fail before either thread is started.
LocalReaderBase* LocalWriter::crea_reader() {
  return crea_o_nulo<LocalReader>(get_handle(), conexion_, ajustes_, id_, puerto_local_);
}

// A failed allocation skips the queue loop but still passes through cierre_conexion(), so the
// client's connection is closed on that path as well.
int LocalWriter::svc() {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::svc()", nombre_);
  esperar_activacion();

  espera_.set_tmax(tmax_);
  const std::string& rol = ajustes_.rol;
  if (rol == "MCNG") {
    lg->log(300, "%s::svc() esMCNG.\n", nombre_);
    // The role is compared only here; from now on agregando_ alone selects the behaviour, and it
    // stays false for every role other than MCNG.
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
    // If bloque_ was the allocation that failed, armador_ already exists. Resetting both makes the
    // test before atiende_cola() fail, so toma() never reaches a null bloque_.
    expansor_.reset();
    armador_.reset();
  }

  // Plain units go to the client unchanged: the host reader may write them
  // itself while nothing waits here.
  if (!agregando_) salida_.habilita(get_handle(), msg_queue());

  if (expansor_ && (!agregando_ || armador_)) atiende_cola();

  if (agregando_) lg->log(300, "%s::svc()=>elimino BloquePtr \n", nombre_);
  // The last send of gathered records, antes_de_colgar(), happens inside the loop, so nothing
  // needs armador_ any more.
  armador_.reset();
  cierre_conexion();
  lg->log(300, "%s::svc()=>Elimino buffer.ptr \n", nombre_);
  expansor_.reset();
  lg->log(10, "%s::svc()=>FIN", nombre_);
  return -1;
}

// mb is set only when the result is bloque. fin ends the loop, otra_vuelta calls again at once,
// and mira_lector first checks that the reader still has a thread.
LocalWriter::Toma LocalWriter::toma(ACE_Message_Block*& mb) {
  QOR::qorLog* lg = bitacora();
  if (st_wrk::instancia()->stop_requested.load()) return Toma::fin;
  if (!agregando_) {
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>antes lectura getq sin timeout ..\n", nombre_);
    if (toma_sin_plazo(mb) == Toma::fin) return Toma::fin;
  } else {
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>esMCNG valido bloqueLen >= mmax..\n", nombre_);
    // A block filled exactly leaves here without waiting for TMAX: with MMAX 1000, records of 600
    // and 400 bytes make 1000, and the next call sends them before looking at the queue.
    if (bloque_->largo() >= bloque_->capacidad()) {
      lg->log(10, "%s::svc()=>supero max bloque.. %d", nombre_, static_cast<int>(bloque_->largo()));
      return envia_agregado() != SEGUIR ? Toma::fin : Toma::otra_vuelta;
    }
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>esMCNG valido espera == 0..\n", nombre_);
    int espera = tmax_;
    if (espera_.activa() && traza(lg, 300)) lg->log(300, "%s::svc()=>esMCNG calculo tstop..\n", nombre_);
    int ms = 0;
    const EsperaTmax::Estado estado = espera_.mira(ms);
    if (estado == EsperaTmax::Estado::vencida) {
      if (traza(lg, 10)) lg->log(10, "%s:svc()=>supero el tiempo espera mmax.. To%d", nombre_, ms);
      // envia_agregado() stops the clock too, but it is not called when nothing was gathered, so
      // the clock is stopped here for both cases.
      espera_.termina();
      if (bloque_->largo() != 0) {
        if (envia_agregado() != SEGUIR) return Toma::fin;
      } else if (traza(lg, 300)) {
        lg->log(300, "%s::svc()=>esMCNG bloqueLen==0 espera =0..\n", nombre_);
      }
      // These returns on an idle queue are how a gathering writer notices that its reader has
      // ended although no block arrives.
      return Toma::mira_lector;
    }
    if (estado == EsperaTmax::Estado::resta) {
      espera = ms;
      if (traza(lg, 10)) lg->log(10, "%s::svc()=>nueva espera.. To%d", nombre_, espera);
    } else if (traza(lg, 10)) {
      lg->log(10, "%s::svc()=>comienza espera mmax.. %d", nombre_, tmax_);
    }
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>esMCNG calculo tv y getq(mb,&tv)..\n", nombre_);
    // getq() takes an absolute time, not a duration, hence the current time is added. A wait of
    // 1500 ms becomes 1 s plus 500 * 1000 = 500000 microseconds.
    ACE_Time_Value plazo = ACE_OS::gettimeofday() + ACE_Time_Value(espera / 1000, (espera % 1000) * 1000);
    if (getq(mb, &plazo) == -1) {
      // These three values only mean that the deadline passed with the queue empty. Anything else,
      // such as ESHUTDOWN from a deactivated queue, ends the handler.
      if (errno != EWOULDBLOCK && errno != ETIME && errno != EAGAIN) {
        lg->log(0, "%s::svc()=>ERROR DECOLANDO %s\n", nombre_, std::strerror(errno));
        return Toma::fin;
      }
      return Toma::mira_lector;
    }
  }
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>lectura getq() ..\n", nombre_);
  return Toma::bloque;
}

// The result is ignored because the loop ends after a hang-up whether or not the write succeeds.
void LocalWriter::antes_de_colgar() {
  if (agregando_ && bloque_->largo() > 0) envia_agregado();
}

bool LocalWriter::atiende_datos(ACE_Message_Block* mb) {
  // Below the per-unit traces the plain units already waiting leave
  // together; with the traces on, each unit keeps its own lines and write.
  if (!agregando_ && !traza(bitacora(), 10) && es_plana(mb))
    return envia_planas(mb, MAX_LOTE, MAX_PIEZAS_LOTE, timeout_) == 0;
  // Reached when gathering, when per-unit traces are on, or for a block of records. The caller
  // keeps mb and releases it afterwards, so p is valid only during this call.
  const unsigned char* p = reinterpret_cast<const unsigned char*>(mb->rd_ptr());
  const size_t n = mb->length();
  return (es_plana(mb) ? unidad_plana(p, n) : bloque_del_host(p, n)) == SEGUIR;
}

// Needs n to be at least PREFIJO_UNIDAD, since the payload length is an unsigned subtraction that
// would otherwise wrap.
int LocalWriter::bloque_del_host(const unsigned char* p, size_t n) {
  QOR::qorLog* lg = bitacora();
  const int puerto_local = puerto_local_;
  const unsigned char tipo = p[4];
  const unsigned char* datos = p + PREFIJO_UNIDAD;
  uint32_t largo = static_cast<uint32_t>(n - PREFIJO_UNIDAD);
  anota_bloque(tipo, largo, 50);

  if (agregando_) {
    // Order is kept: what was gathered before this block goes first.
    if (bloque_->largo() > 0 && envia_agregado() != SEGUIR) return TERMINAR;
    lg->log(10, "%s=>enviando comprimido\n", nombre_);
    // One try: the first send time-out without room already counts as a failure and ends the
    // handler.
    if (!escribe_o_anota(p, n, timeout_, 1, 10, "%s::svc()=>ERROR ENVIANDO A H=%d error=%d,%d Puerto Local %d\n"))
      return TERMINAR;
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>enviado ..\n", nombre_);
    return SEGUIR;
  }

  if (tipo == 2) {
    // One flag is enough for two ciphers: a gathering writer has returned above and loads its key
    // into armador_, so only the other roles load it into expansor_, once per connection.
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

  // The length is compared first, so the byte at index 4 is read only when the payload has the
  // heartbeat's length.
  if (largo == LONGITUD_LATIDO && datos[4] == 0x09) {
    if (traza(lg, 75)) lg->log(75, "%s=>latido KOR ...\n", nombre_);
    return SEGUIR;
  }
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>descomprimiendo ..\n", nombre_);
  // The format strings must match the arguments descomprime() passes: name, size and port for an
  // excessive length, name and port for other errors. The final true asks for a dump of at most 64
  // bytes of the block and of the payload on failure.
  static const TextosDescompresion textos = {
      50,
      "%s::Svc() ERROR EN DESCOMPRESION LARGO EXCESIVO %d Puerto Local %d\n",
      "%s::Svc() ERROR EN DESCOMPRESION Puerto Local %d\n",
      true,
  };
  const unsigned char* registros = nullptr;
  uint32_t total = 0;
  if (!descomprime(p, n, datos, largo, static_cast<uint32_t>(mmax_), textos, registros, total)) return TERMINAR;
  traza_registros(lg, nombre_, "LocalWriter", false, registros, total);
  // Up to ten time-outs are allowed over the whole write, and progress in between does not reset
  // the count. With a TIMEOUT of 30 that is about 300 seconds without room.
  if (!escribe_o_anota(registros, total, timeout_, 10, 0, "%s::svc()=>ERROR ENVIANDO A H=%d error=%d,%d\n"))
    return TERMINAR;
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>envio OK \n", nombre_);
  return SEGUIR;
}

int LocalWriter::unidad_plana(const unsigned char* p, size_t n) {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 10)) lg->log(10, "%s::Svc() data sin comprimir\n", nombre_);
  if (!agregando_) {
    // Zero tries means no limit: the write is retried after each time-out until a stop request, a
    // deactivated queue or a socket error ends it.
    if (!escribe_o_anota(p, n, timeout_, 0, 0, entramado_->error_envio_planas)) return TERMINAR;
    if (traza(lg, 10)) lg->log(10, "%s::svc()=>envio OK \n", nombre_);
    return SEGUIR;
  }
  // One data block may carry several consecutive records (the host reader
  // gathers those of one read): each is added on its own, so a record never
  // straddles two blocks and no block exceeds MMAX.
  size_t off = 0;
  // With MMAX 1000, 700 bytes gathered and records of 200 and 250 here, the first makes 900; the
  // second does not fit, so the 900 are sent and the 250 start a new block.
  while (off < n) {
    Unidad u;
    int l = siguiente_unidad(p + off, n - off, u);
    if (l <= 0) l = static_cast<int>(n - off);  // not measurable: kept whole, as it came
    const size_t largo = static_cast<size_t>(l);
    // Checked before cabe() because sending what was gathered would not help: the unit exceeds
    // even an empty block. A unit of exactly MMAX bytes passes.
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
    // largo is at least 1 at this point, because a result of zero or less was replaced by the
    // remaining bytes, so the loop always advances.
    off += largo;
  }
  return SEGUIR;
}

// bloque_ is emptied only after a complete write; every TERMINAR return leaves its records in
// place, and callers must then end the handler.
int LocalWriter::envia_agregado() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>es envio.\n", nombre_);
  // Asked again for each block, so enciphering follows the connection's current state, while the
  // key is loaded only the first time it is needed.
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
  // Unlike a compression failure, this one ends the session without the pause-and-repeat count
  // being reported.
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
  // The total is the end of the last piece: one starting at 500 with length 300 gives 800 bytes,
  // sent from the start of the output.
  if (total > 0 && !escribe_o_anota(armador_->salida(), total, timeout_, 0, 0,
                                     "%s::svc()=>ERROR ENVIANDO A H=%d  error=%d,%d Puerto Local %d\n"))
    return TERMINAR;
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>limpio variables.\n", nombre_);
  if (traza(lg, 100)) lg->log(100, "%s::svc()=>inicializo %d.\n", nombre_, mmax_);
  // Emptying the block and stopping the clock go together, so that the next records get a full
  // TMAX instead of the remainder of this one.
  bloque_->vacia();
  espera_.termina();
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>envio OK \n", nombre_);
  return SEGUIR;
}
