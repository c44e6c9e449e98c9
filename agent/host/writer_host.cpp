/*
 * Gives the record session writer its presentation, its heartbeat and its reader. The first block
 * from the local client supplies a four-byte code, from which presentarse builds and sends the
 * 0007 message; primer_bloque then waits a bounded time for the reader to note the host's reply.
 * When either the heartbeat or the presentation cannot be sent, the link is dropped and the reader
 * stopped.
 */
#include "agent/host/writer_host.h"

#include <ace/Message_Block.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "agent/config/bitacora.h"
#include "agent/host/reader_host.h"
#include "agent/proto/unidad.h"
#include "agent/hilos/crea_tarea.h"
#include "libqor/log/qor_log.h"
#include "libqor/util/utilidades.h"

WriterHost::WriterHost(const AjustesConexion& ajustes, short es_mcas, QOR::Com_TCP* com, VinculoSesion& sesion,
                       EscuchaLocal* acceptor)
    : WriterSesion("WriterHost", ajustes, es_mcas, com, RASGOS_WRITER_REGISTRO, sesion, acceptor,
                   ajustes.test > 0 ? ajustes.test * 15 : 0) {}

WriterHost::~WriterHost() = default;

void WriterHost::prepara_inicio() { hilo_.lee_kor_id(agente_id_); }

void WriterHost::envia_latido() {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::svc()=>arma latido... \n", hilo_.nombre_);
  if (envia(LATIDO, LONGITUD_LATIDO)) {
    suma(hilo_.ajustes_.cuentas().latidos_al_host);
    lg->log(10, "%s::svc()=>envio OK (RC=%d, H=%d)", hilo_.nombre_, static_cast<int>(LONGITUD_LATIDO), 0);
  } else {
    lg->log(0, "%s::svc()=>ERROR enviando a HOST Puerto Remoto %d", hilo_.nombre_, std::atoi(hilo_.puerto_target_));
    // The disconnect goes before detiene, which waits for the reader's thread: a read blocked on
    // the socket returns only once the socket is shut.
    hilo_.desconectar();
    hilo_.desconectado_ = true;
    lg->log(300, "%s::svc()=>>desconectar 8 ...\n", hilo_.nombre_);
    reader_.detiene("%s::svc()=>>reader detener ...\n", "%s::svc()=>>reader delete ...\n");
  }
}

bool WriterHost::primer_bloque(ACE_Message_Block* mb) {
  // Nine bytes are the five skipped below plus the four of the code, at offsets 5 to 8. A shorter
  // block leaves activo_ unchanged.
  if (mb->length() < 9) return false;
  if (presentarse(reinterpret_cast<const unsigned char*>(mb->rd_ptr()) + 5) != 0) {
    hilo_.activo_ = false;
    return false;
  }
  // The records that follow wait for the host's reply (tras_presentacion_ms
  // at most), so they find the session's mode settled.
  reader_.espera_respuesta(hilo_.ajustes_.esperas.tras_presentacion_ms);
  return true;
}

int WriterHost::presentarse(const unsigned char* codigo) {
  QOR::qorLog* lg = bitacora();
  char fecha[16] = {};
  std::time_t t = std::time(nullptr);
  std::tm local{};
  localtime_r(&t, &local);
  std::strftime(fecha, sizeof fecha, "%y%m%d%H%M%S", &local);
  char mercado[5] = {};
  ebcdic_a_ascii(codigo, mercado, 4);
  lg->log(50, "presentarse: mercado-agente %4s, fecha %s\n", mercado, fecha);

  char buffer[500];
  // The four leading zeros hold the place of the length, which is known only after formatting.
  int len = std::snprintf(buffer, sizeof buffer - 1, "0000%4s00%12s000000007SST;%s;%s;", mercado, fecha, hilo_.ajustes_.version.c_str(),
                          agente_id_);
  if (len < 0) len = 0;
  // snprintf returns the length the whole text would have had, so a cut text is brought back to
  // 498; the dot then fits at index 498 and 499 bytes are sent.
  if (len > static_cast<int>(sizeof buffer) - 2) len = static_cast<int>(sizeof buffer) - 2;
  char digitos[8];
  // The length counts its own four digits but not the closing dot: a text of 60 characters carries
  // 0060 and goes out as 61 bytes.
  std::snprintf(digitos, sizeof digitos, "%4.4d", len);
  std::memcpy(buffer, digitos, 4);
  buffer[len] = '.';
  if (lg->nivel >= 400) lg->dump(400, 0, buffer, static_cast<size_t>(len) + 1);
  // Converted last and in place, because the digits and the dot are written in ASCII; the dump
  // above shows the text before conversion.
  ascii_a_ebcdic(buffer, buffer, len + 1);
  lg->log(50, "%s::svc()=>>set buffer presentacion ...\n", hilo_.nombre_);

  if (envia(buffer, static_cast<size_t>(len) + 1)) {
    lg->log(50, "%s::svc()=>envio OK mensaje 0007 (RC=%d, H=%d)", hilo_.nombre_, len + 1, 0);
    lg->log(300, "%s::svc()=>>delete buffer.ptr ...\n", hilo_.nombre_);
    return 0;
  }
  lg->log(0, "%s::svc()=>ERROR enviando a HOST MANEJO COMPRESION", hilo_.nombre_);
  hilo_.desconectar();
  lg->log(300, "%s::svc()=>>desconectar 4 ...\n", hilo_.nombre_);
  reader_.detiene("%s::svc()=>>reader detener ...\n", "%s::svc()=>>delete reader  ...\n");
  return -1;
}

ReaderHostBase* WriterHost::crea_reader() {
  return crea_tarea<ReaderHost>(stream(), hilo_.ajustes_, local_writer(), this);
}
