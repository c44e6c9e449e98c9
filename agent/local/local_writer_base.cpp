#include "agent/local/local_writer_base.h"

#include <ace/Guard_T.h>
#include <limits.h>
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "agent/com/direcciones.h"
#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "agent/hilos/cola.h"
#include "agent/proto/unidad.h"
#include "agent/proto/rol.h"
#include "libqor/log/qor_log.h"
#include "libqor/util/utilidades.h"

LocalWriterBase::LocalWriterBase(const char* clase, interface_conexion* escritor, const AjustesConexion& ajustes)
    : ACE_Svc_Handler<ACE_SOCK_STREAM, ACE_MT_SYNCH>(nullptr, nullptr, nullptr), conexion_(escritor), ajustes_(ajustes) {
  std::snprintf(clase_, sizeof clase_, "%s", clase);
  std::snprintf(nombre_, sizeof nombre_, "%s", clase);
  bitacora()->log(75, "%s::%s ROL=%c\n", nombre_, nombre_, letra_rol(ROL_GATEWAY));
}

LocalWriterBase::~LocalWriterBase() {
  QOR::qorLog* lg = bitacora();
  lg->log(75, "%s::~%s\n", nombre_, nombre_);
  lg->log(15, "%s::~%s thr_count =%d ROL=%c\n", nombre_, nombre_, static_cast<int>(thr_count()),
          letra_rol(ROL_GATEWAY));
  if (reader_) {
    reader_->detener();
    delete reader_;
    reader_ = nullptr;
  }
  if (vinculo_) {
    // A handler that never opened asks the writer to end its session; either
    // way the writer's thread has ended before this queue goes away. The
    // session lets go of the handler's share once this has returned.
    if (!abierto_) vinculo_->desvincula_local();
    // An opened handler's close pause: the session writer, which ends on its
    // own once the client's connection has closed, is given up to
    // cierre_handler_ms; the pause ends the moment it has ended. A writer
    // still busy after that is noted, and waited for.
    if (abierto_ && !vinculo_->espera_fin_hilo(ajustes_.esperas.cierre_handler_ms))
      lg->log(10, "%s::~%s esperando fin del writer\n", nombre_, nombre_);
    vinculo_->espera_fin_hilo(-1);
    vinculo_ = nullptr;
  }
}

int LocalWriterBase::handle_close(ACE_HANDLE h, ACE_Reactor_Mask m) {
  if (!vinculo_) return ACE_Svc_Handler<ACE_SOCK_STREAM, ACE_MT_SYNCH>::handle_close(h, m);
  // As the framework's own destroy(): the socket is left to the destructor
  // of the stream, the handler is not closed again.
  closing_ = true;
  vinculo_->fin_handler();  // deletes this: nothing after it
  return 0;
}

int LocalWriterBase::open(void*) {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::open %s ROL=%c", nombre_, texto_conexion(peer()).c_str(), letra_rol(ROL_GATEWAY));
  aplica_opciones_socket();
  ajusta_marcas_cola(*msg_queue(), ajustes_, nombre_);
  const int puerto = puerto_remoto(peer());
  lg->log(10, texto_open_, nombre_, static_cast<int>(get_handle()), letra_rol(ROL_GATEWAY), puerto, puerto_local_);
  id_ = puerto;
  std::snprintf(nombre_, sizeof nombre_, "%s%d", clase_, id_);
  if (conexion_) conexion_->informar_id(id_);

  reader_ = crea_reader();
  if (!reader_) {
    lg->log(0, texto_sin_reader_, nombre_, "bad_alloc");
    return -1;
  }
  lg->log(10, "%s::%s", nombre_, reader_->nombre());
  auto* cola_host = dynamic_cast<interface_msg_queue*>(conexion_);
  lg->log(10, "%s::%s=>QUEUES=%p %p ", nombre_, reader_->nombre(),
          static_cast<void*>(cola_host ? cola_host->getMsgQueue() : nullptr), static_cast<void*>(msg_queue()));
  if (reader_->iniciar() != 0) {
    lg->log(0, "%s::open=>ERROR ACTIVANDO THREAD %s\n", nombre_, errno_texto().c_str());
    delete reader_;
    reader_ = nullptr;
    return -1;
  }
  // From here the reader's end reaches the host writer as a hang-up.
  abierto_ = true;
  if (activate(THR_NEW_LWP | THR_DETACHED | THR_INHERIT_SCHED, 1) == -1) {
    lg->log(0, "%s::open=>ERROR ACTIVANDO THREAD %s\n", nombre_, errno_texto().c_str());
    return -1;
  }
  esperar_activacion();
  return 0;
}

bool LocalWriterBase::cola_desactivada() {
  // The queue's state is written by another thread (the host reader) under
  // the queue's own lock: it is read under that lock too.
  ACE_GUARD_RETURN(ACE_SYNCH_MUTEX, g, msg_queue()->lock(), true);
  return msg_queue()->deactivated();
}

int LocalWriterBase::espera_escritura(ACE_HANDLE h, int timeout_s) {
  // The wait runs in short slices so that a deactivated queue (the host
  // reader gave up on this client) ends it without waiting the time-out out.
  constexpr int TRAMO_MS = 100;
  const long total_ms = timeout_s > 0 ? timeout_s * 1000L : -1;
  long esperado_ms = 0;
  for (;;) {
    if (cola_desactivada()) {
      errno = ESHUTDOWN;
      return -1;
    }
    const int tramo = total_ms < 0 ? TRAMO_MS : static_cast<int>(std::min<long>(TRAMO_MS, total_ms - esperado_ms));
    pollfd pf{h, POLLOUT, 0};
    const int r = ::poll(&pf, 1, tramo);
    if (r != 0) return r;
    esperado_ms += tramo;
    if (total_ms >= 0 && esperado_ms >= total_ms) return 0;
  }
}

int LocalWriterBase::escribe(const void* datos, size_t n, int timeout_s, int intentos, int nivel_reintento) {
  iovec v{const_cast<void*>(datos), n};
  return escribe_v(&v, 1, timeout_s, intentos, nivel_reintento);
}

int LocalWriterBase::escribe_v(iovec* piezas, int cuantas, int timeout_s, int intentos, int nivel_reintento) {
  QOR::qorLog* lg = bitacora();
  const ACE_HANDLE h = get_handle();
  int intento = 0;
  // Pieces already written are skipped; a partially written one is resumed.
  while (cuantas > 0 && piezas->iov_len == 0) {
    ++piezas;
    --cuantas;
  }
  while (cuantas > 0) {
    // The common case is one non-blocking gathered send; only a full socket
    // waits, each wait bounded by the send time-out.
    msghdr m{};
    m.msg_iov = piezas;
    m.msg_iovlen = static_cast<size_t>(std::min(cuantas, static_cast<int>(IOV_MAX)));
    const ssize_t w = ::sendmsg(h, &m, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (w > 0) {
      size_t resto = static_cast<size_t>(w);
      while (cuantas > 0 && resto >= piezas->iov_len) {
        resto -= piezas->iov_len;
        ++piezas;
        --cuantas;
      }
      if (cuantas > 0 && resto > 0) {
        piezas->iov_base = static_cast<char*>(piezas->iov_base) + resto;
        piezas->iov_len -= resto;
      }
      continue;
    }
    if (w < 0 && errno == EINTR) continue;
    if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      const int r = espera_escritura(h, timeout_s);
      if (r > 0) continue;
      if (r < 0 && errno == EINTR) continue;
      if (r < 0) return -1;
      // The send time-out passed without room.
      ++intento;
      if (intentos > 0 && intento >= intentos) {
        lg->log(0, "%s=>TIMEOUT EN ESCRITURA SUPERO 10 REINTENTOS\n", nombre_);
        errno = ETIME;
        return -1;
      }
      lg->log(nivel_reintento, "%s=>TIMEOUT EN ESCRITURA ..REINTENTANDO\n", nombre_);
      // A client that never reads again must not hold the agent's shutdown.
      if (st_wrk::instancia()->stop_requested.load()) {
        errno = ETIME;
        return -1;
      }
      continue;
    }
    return -1;
  }
  return 0;
}

void LocalWriterBase::atiende_cola() {
  QOR::qorLog* lg = bitacora();
  const char letra = letra_rol(ROL_GATEWAY);
  for (;;) {
    if (traza(lg, 10)) lg->log(10, "%s::svc()=>esperando un mensaje para monitor ROL=%c...\n", nombre_, letra);
    ACE_Message_Block* mb = nullptr;
    const Toma t = toma(mb);
    if (t == Toma::fin) break;
    if (t == Toma::otra_vuelta) continue;
    if (t == Toma::mira_lector) {
      if (hilos_reader() == 0) break;
      continue;
    }
    if (traza(lg, 10)) lg->log(10, "%s::svc()=>mensaje recibido para monitor ROL=%c...\n", nombre_, letra);
    bool seguir = true;
    if (mb->msg_type() == MB_COLGAR) {
      antes_de_colgar();
      lg->log(0, "%s::svc()=>DESCONECTANDO\n", nombre_);
      seguir = false;
    } else if (mb->msg_type() == MB_DATOS) {
      if (traza(lg, 10)) lg->log(10, "%s::svc()=>enviando mensaje a %d...\n", nombre_, static_cast<int>(get_handle()));
      seguir = atiende_datos(mb);
    }
    if (traza_liberacion_ && traza(lg, 100)) lg->log(100, "%s::svc()=>release mb.\n", nombre_);
    salida_.termina(mb);
    mb->release();
    if (traza_liberacion_ && traza(lg, 100)) lg->log(100, "%s::svc()=>set mb=0\n", nombre_);
    if (!seguir || !sigue()) break;
  }
}

LocalWriterBase::Toma LocalWriterBase::toma_sin_plazo(ACE_Message_Block*& mb) {
  if (getq(mb) != -1) return Toma::bloque;
  bitacora()->log(0, "%s::svc()=>ERROR DECOLANDO %s\n", nombre_, std::strerror(errno));
  return Toma::fin;
}

void LocalWriterBase::anota_bloque(unsigned char tipo, uint32_t largo, int nivel) {
  if (tipo == 1)
    bitacora()->log(nivel, "%s::Svc() info DESCOMPRESION OK length antes %d\n", nombre_, static_cast<int>(largo));
  else
    bitacora()->log(nivel, "%s::Svc() info DESENCRIPCION OK length antes %d\n", nombre_, static_cast<int>(largo));
}

bool LocalWriterBase::descomprime(const unsigned char* p, size_t n, const unsigned char* datos, uint32_t largo,
                                  uint32_t maximo, const TextosDescompresion& t, const unsigned char*& registros,
                                  uint32_t& total) {
  QOR::qorLog* lg = bitacora();
  const int rc = expansor_->descomprime(datos, largo, maximo, registros, total);
  if (rc == ExpansorBloques::LARGO_EXCESIVO) {
    lg->log(0, t.excesivo, nombre_, static_cast<int>(total), puerto_local_);
    return false;
  }
  if (rc != ExpansorBloques::OK) {
    if (t.vuelca) {
      lg->log(0, "%s::Svc() Bloque mb\n", nombre_);
      lg->dump(0, 0, p, n < 64 ? n : 64);
      lg->log(0, "%s::Svc() buffer encriptado\n", nombre_);
      lg->dump(0, 0, datos, largo < 64 ? largo : 64);
    }
    lg->log(0, t.error, nombre_, puerto_local_);
    return false;
  }
  if (traza(lg, t.nivel_ok))
    lg->log(t.nivel_ok, "%s::Svc() info DESCOMPRESION OK length actual %d\n", nombre_, static_cast<int>(total));
  return true;
}

int LocalWriterBase::hilos_reader() { return reader_ ? static_cast<int>(reader_->thr_count()) : 0; }

void LocalWriterBase::cierre_conexion() {
  QOR::qorLog* lg = bitacora();
  // The host reader may be writing to the client right now: it finishes
  // first, and writes nothing after.
  salida_.cierra();
  lg->log(300, "%s::svc()=>close_writer \n", nombre_);
  if (peer().close_writer() == -1) lg->log(300, "%s::svc()=>ERROR en close_writer \n", nombre_);
  lg->log(300, "%s::svc()=>close_reader \n", nombre_);
  if (peer().close_reader() == -1) lg->log(300, "%s::svc()=>ERROR en close_reader \n", nombre_);
  lg->log(300, "%s::svc()=>LocalReader->detener \n", nombre_);
  if (reader_) reader_->detener();
  lg->log(300, "%s::svc()=>peer close \n", nombre_);
  if (peer().close() == -1) lg->log(300, "%s::svc()=>ERROR en close \n", nombre_);
}

bool LocalWriterBase::es_plana(const ACE_Message_Block* mb) {
  if (!mb || mb->msg_type() != MB_DATOS) return false;
  if (mb->self_flags() & SalidaDirecta::BYTES_PLANOS) return true;
  return !es_bloque_de_registros(reinterpret_cast<const unsigned char*>(mb->rd_ptr()), mb->length());
}

int LocalWriterBase::envia_planas(ACE_Message_Block* mb, size_t max_bytes, size_t max_piezas, int timeout_s) {
  QOR::qorLog* lg = bitacora();
  const Entramado::Linea& linea = entramado_->unidad_plana;
  QOR::qorLog* lg_unidades = linea.texto ? lg : nullptr;
  const auto anota = [&](const ACE_Message_Block* b) {
    if (!lg_unidades) return;
    const int unidades = entramado_->cuenta_unidades(reinterpret_cast<const unsigned char*>(b->rd_ptr()), b->length());
    for (int i = 0; i < unidades; ++i) lg_unidades->log(linea.nivel, linea.texto, nombre_);
  };
  lote_.clear();
  piezas_.clear();
  {
    // The units' lines reach the log thread together, before the write.
    QOR::qorLog::Lote lineas(lg_unidades);
    anota(mb);
    piezas_.push_back(iovec{mb->rd_ptr(), mb->length()});
    size_t bytes = mb->length();
    ACE_Message_Block* sig = nullptr;
    while ((max_piezas == 0 || piezas_.size() < max_piezas) && (sig = mira_cabeza(*msg_queue())) && es_plana(sig) &&
           bytes + sig->length() <= max_bytes && (sig = toma_cabeza(*msg_queue()))) {
      lote_.emplace_back(sig);
      anota(sig);
      piezas_.push_back(iovec{sig->rd_ptr(), sig->length()});
      bytes += sig->length();
    }
  }
  const int rc = escribe_v(piezas_.data(), static_cast<int>(piezas_.size()), timeout_s, 0, 0);
  const int error = errno;
  for (Bloque& b : lote_) salida_.termina(b.get());
  lote_.clear();
  if (rc != 0) {
    anota_error_envio(entramado_->error_envio_planas, error);
    return -1;
  }
  return 0;
}

bool LocalWriterBase::escribe_o_anota(const void* datos, size_t n, int timeout_s, int intentos, int nivel_reintento,
                                      const char* texto_error) {
  if (escribe(datos, n, timeout_s, intentos, nivel_reintento) == 0) return true;
  anota_error_envio(texto_error, errno);
  return false;
}

void LocalWriterBase::anota_error_envio(const char* texto, int error) {
  bitacora()->log(0, texto, nombre_, static_cast<int>(get_handle()), error, error, puerto_local_);
}
