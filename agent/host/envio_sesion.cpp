// The session writer's sends to the host: the data blocks the local reader
// queued (batched, LoteHost), the presentation its strategy makes of the
// session's first data block, and the heartbeat.
#include <ace/Message_Block.h>

#include <cstdlib>

#include "agent/config/bitacora.h"
#include "agent/host/presentacion_host.h"
#include "agent/host/writer_sesion.h"

WriterSesion::Paso WriterSesion::envia_datos(ACE_Message_Block* mb) {
  QOR::qorLog* lg = bitacora();
  if (traza(lg, 10)) lg->log(10, hilo_.rasgos_.datos, hilo_.nombre_);
  // Each look waits up to host_caido_ms for the link to come back or for the
  // writer to be told to end (termina_sesion, detener), whichever comes
  // first.
  while (!hilo_.enlace_.conectado() && hilo_.activo_.load()) {
    lg->log(10, hilo_.rasgos_.datos_espera, hilo_.nombre_, hilo_.ajustes_.esperas.host_caido_ms / 1000);
    hilo_.aviso_.espera(hilo_.ajustes_.esperas.host_caido_ms, [this] { return hilo_.enlace_.conectado() || !hilo_.activo_.load(); });
  }
  if (!hilo_.activo_.load()) {
    libera(mb);
    return sigue();
  }
  if (primer_mensaje_) {
    const bool consumido = presenta(*mb);
    libera(mb);
    if (consumido) {
      primer_mensaje_ = false;
      habilita_directo();
    }
    return sigue();
  }

  const size_t bytes = lote_.junta(mb, *hilo_.msg_queue(), *hilo_.com_);
  if (traza(lg, 10)) lg->log(10, "%s::svc()=>enviando ... BYTES=%d", hilo_.nombre_, static_cast<int>(bytes));
  if (traza(lg, 400))
    for (ACE_Message_Block* b : lote_.bloques()) lg->dump(400, es_mcas_, b->rd_ptr(), b->length());
  estrategia_->antes_de_enviar(hilo_.ajustes_);
  hilo_.com_->set_compresion('0');
  hilo_.com_->set_cifrado('0');
  hilo_.com_->set_log(bitacora());
  const int rc = hilo_.com_->enviar(1, hilo_.ajustes_.timeout);
  lote_.suelta([this](ACE_Message_Block* b) { libera(b); });
  if (rc > 0) {
    suma(hilo_.ajustes_.cuentas().bytes_al_host, bytes);
    if (traza(lg, 10)) lg->log(10, "%s::svc()=>envio OK (RC=%d, H=%d)", hilo_.nombre_, rc, static_cast<int>(hilo_.enlace_.handle()));
  } else {
    lg->log(0, hilo_.rasgos_.envio_error, hilo_.nombre_, hilo_.enlace_.puerto_remoto());
    hilo_.desconectar();
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>desconectar 8 ...\n", hilo_.nombre_);
    reader_.detiene(READER_DETENER, READER_DELETE);
  }
  return sigue();
}

bool WriterSesion::presenta(const ACE_Message_Block& primero) {
  char buffer[PresentacionHost::CAPACIDAD];
  const size_t n = presentacion_->arma(primero, hilo_.ajustes_.version, hilo_.nombre_, buffer);
  if (n == 0) return false;
  QOR::qorLog* lg = bitacora();
  if (!envia(buffer, n)) {
    lg->log(0, "%s::svc()=>ERROR enviando a HOST MANEJO COMPRESION", hilo_.nombre_);
    hilo_.desconectar();
    lg->log(300, "%s::svc()=>>desconectar 4 ...\n", hilo_.nombre_);
    reader_.detiene(READER_DETENER, "%s::svc()=>>delete reader  ...\n");
    hilo_.activo_ = false;
    return false;
  }
  lg->log(50, "%s::svc()=>envio OK mensaje 0007 (RC=%d, H=%d)", hilo_.nombre_, static_cast<int>(n), 0);
  lg->log(300, "%s::svc()=>>delete buffer.ptr ...\n", hilo_.nombre_);
  // The records that follow wait for the host's reply (tras_presentacion_ms
  // at most), so they find the session's mode settled.
  reader_.espera_respuesta(hilo_.ajustes_.esperas.tras_presentacion_ms);
  return true;
}

void WriterSesion::envia_latido() {
  QOR::qorLog* lg = bitacora();
  const EstrategiaWriter::Latido latido = estrategia_->latido(hilo_.ajustes_);
  lg->log(10, "%s::svc()=>arma latido... \n", hilo_.nombre_);
  if (envia(latido.mensaje, latido.longitud)) {
    suma(hilo_.ajustes_.cuentas().latidos_al_host);
    lg->log(10, "%s::svc()=>envio OK (RC=%d, H=%d)", hilo_.nombre_, static_cast<int>(latido.longitud), 0);
  } else {
    lg->log(0, "%s::svc()=>ERROR enviando a HOST Puerto Remoto %d", hilo_.nombre_, std::atoi(hilo_.puerto_target_));
    hilo_.desconectar();
    hilo_.desconectado_ = true;
    lg->log(300, "%s::svc()=>>desconectar 8 ...\n", hilo_.nombre_);
    reader_.detiene(READER_DETENER, READER_DELETE);
  }
}

bool WriterSesion::envia(const void* datos, size_t n) {
  // Not one of the local reader's blocks: it must not interleave with a
  // direct send of that reader.
  std::lock_guard<std::mutex> g(salida_host_.cerrojo());
  hilo_.com_->set_puntero(datos, static_cast<uint32_t>(n), 0);
  hilo_.com_->set_compresion('0');
  hilo_.com_->set_cifrado('0');
  hilo_.com_->set_log(bitacora());
  const bool ido = hilo_.com_->enviar(1, hilo_.ajustes_.timeout) > 0;
  if (ido) suma(hilo_.ajustes_.cuentas().bytes_al_host, n);
  return ido;
}
