/*
 * Reads the host's stream on its own thread, cuts it into units and passes them to the local
 * connection's handler. svc() fills leido_ and calls procesa(), which consumes whole units and
 * leaves an unfinished one for the next read; type 3 blocks go through expande(). Consecutive
 * records gather in a run that is delivered before any other kind of unit, which keeps the host's
 * order. respuesta_7() handles the presentation's reply, sets up the key and wakes the writer. A
 * step that returns -1 ends the loop, and fin() then sends the hang-up.
 */
#include "agent/host/reader_host.h"

#include <ace/INET_Addr.h>
#include <ace/OS_NS_fcntl.h>
#include <ace/OS_NS_stdio.h>
#include <ace/OS_NS_sys_time.h>
#include <ace/OS_NS_unistd.h>
#include <ace/SOCK_Stream.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <new>
#include <string>

#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/proto/clave_sesion_local.h"
#include "agent/hilos/cola.h"
#include "agent/hilos/crea_o_nulo.h"
#include "agent/proto/espera_tmax.h"
#include "agent/proto/regzev_read.h"
#include "agent/proto/respuesta_7.h"
#include "agent/proto/unidad.h"
#include "libqor/log/qor_log.h"
#include "libqor/util/utilidades.h"

namespace {


// With fewer bytes than this left after the leading heartbeats and the reply, procesa() keeps them
// for the next read without looking for units.
constexpr size_t MINIMO_PENDIENTE = 20;
// Most bytes of records that travel in one data block to the local handler.
constexpr size_t MAX_TRAMO = 65536;
// The name the lines about the session's file show.
const char* const ARCHIVO_ID = "KOR.id";

// The fixed text of the session-key derivation: a setting (never logged).
std::string texto_clave(const AjustesConexion& ajustes) {
  // An empty setting and "0" both count as not configured and select the default text.
  std::string t = ajustes.clave_sesion_texto;
  if (t.empty() || t == "0") t = TEXTO_CLAVE_DEFECTO;
  return t;
}

}  // namespace

// A null local_writer is accepted: there is then neither a direct path nor a queue. tmax_ and
// mmax_ are constant copies, fixed for the reader's life.
ReaderHost::ReaderHost(ACE_SOCK_Stream* stream, const AjustesConexion& ajustes, interface_msg_queue* local_writer,
                       interface_conexion* writer)
    : ReaderHostBase("ReaderHost", stream, ajustes, local_writer, writer),
      tmax_(ajustes.tmax_host),
      mmax_(ajustes.mmax),
      // The local handler's direct path to the client, taken while the
      // handler is certainly whole (as its queue is).
      entrega_(local_writer ? local_writer->salida_directa() : nullptr, cola_local()) {}

// Runs until a stop is requested, the host disconnects, a read fails or procesa() returns -1. Both
// exits go through fin(), so the handler learns of the end even when the buffers could not be
// allocated. The result is 0 in each case; the cause is only in the log.
int ReaderHost::svc() {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::svc()", nombre_);
  expansor_.reset(crea_o_nulo<ExpansorBloques>());
  arranque_.esperar_activacion();

  lg->log(300, "%s::svc() espera max=%d, MMax=%d.\n", nombre_, tmax_, mmax_);

  lee_puertos();

  try {
    leido_.reserva(TAMANO_BUFFER);
    lg->log(300, "%s::svc()=>asigna %d ..\n", nombre_, mmax_);
  } catch (const std::bad_alloc& e) {
    lg->log(0, "%s::Svc() badalloc ERROR new %d %s\n", nombre_, mmax_, e.what());
    leido_.libera();
  }
  // Readiness is marked on failure too, so that a writer in espera_lista() wakes instead of
  // sitting out its wait.
  if (!leido_.reservada() || !expansor_) {
    marca_inicializado();
    fin();
    return 0;
  }
  lg->log(10, "%s::svc()=>recibiendo mensajes de host H=%d...", nombre_, static_cast<int>(handle_));
  marca_inicializado();

  EsperaTmax reloj;
  reloj.set_tmax(tmax_);
  while (!salir_.load()) {
    if (leido_.pendiente() > 0 && traza(lg, 300))
      lg->log(300, "%s::svc()=> copia regTemp %d..\n", nombre_, static_cast<int>(leido_.pendiente()));
    // A remainder is waiting: reads are paced by the TMAX clock.
    int espera_ms = tmax_;
    if (reloj.activa() && traza(lg, 300)) lg->log(300, "%s::svc()=>esSTRFIX calculo tstop..\n", nombre_);
    int ms = 0;
    // An expired TMAX is traced and the clock restarted; the remainder stays in the buffer and
    // reading goes on.
    if (reloj.mira_trazado(nombre_, espera_ms, ms) == EsperaTmax::Estado::vencida) {
      if (traza(lg, 100)) lg->log(100, "%s::svc()=>supero el tiempo espera mmax.. To%d", nombre_, ms);
      reloj.reinicia();
    }
    if (traza(lg, 100)) {
      lg->log(100, "%s::svc()=>lectura inicial por registro... H=%d", nombre_, static_cast<int>(handle_));
      lg->log(100, "%s::svc()=>lectura por registro... H=%d", nombre_, static_cast<int>(handle_));
    }

    // Milliseconds split into seconds and microseconds: 2500 ms gives 2 s and 500000 us.
    const ACE_Time_Value limite(espera_ms / 1000, (espera_ms % 1000) * 1000);
    // A remainder that leaves no room for another read could not be completed, so the reader ends
    // here. No system call failed, hence the fixed ENOBUFS in the line instead of errno.
    if (!leido_.cabe_lectura()) {
      lg->log(0, "%s::svc()=>ERROR (%d) LEYENDO REGISTRO ZEV Puerto Remoto %d\n", nombre_, ENOBUFS, puerto_remoto_);
      break;
    }
    // While nothing is pending, -1 is passed in place of the clock's time; espera_ms applies once
    // part of a unit is waiting.
    const LecturaPendiente::Lectura l = leido_.lee(handle_, leido_.pendiente() == 0 ? -1 : espera_ms, limite, nombre_);
    const int r = l.resultado;
    // A heartbeat at the start of the read is gone; whatever came with it is
    // handled as usual.
    if (l.latido) suma(ajustes_.cuentas().latidos_del_host);
    if (l.leidos > 0) suma(ajustes_.cuentas().bytes_del_host, static_cast<uint64_t>(l.leidos));
    if (l.latido) lg->log(10, "%s::svc()=>Respuesta al latido\n", nombre_);
    // Without new bytes the result decides: 1 and a timeout go round again, 0 is the host's
    // disconnection, and the rest are errors, logged unless a stop was already requested.
    if (l.leidos <= 0) {
      if (r == 1) continue;
      if (r == 0) {
        lg->log(0, "%s::svc()=>ERROR Desconexion Puerto Remoto %d\n", nombre_, puerto_remoto_);
        break;
      }
      if (r == REGZEV_TIMEOUT) {
        if (traza(lg, 100)) lg->log(100, "%s::svc()=>timeout\n", nombre_);
        continue;
      }
      if (!salir_.load())
        lg->log(0, "%s::svc()=>ERROR (%d) LEYENDO REGISTRO ZEV Puerto Remoto %d\n", nombre_, errno, puerto_remoto_);
      break;
    }
    if (traza(lg, 30)) lg->dump(30, 0, leido_.datos(), leido_.pendiente());
    reloj.termina();
    if (procesa() != 0) break;
  }
  fin();
  return 0;
}

// Walks the pending bytes with off, the count already consumed, and discards them once at the end
// or on an early return. With 1000 bytes pending and a last whole unit ending at 940, the
// remaining 60 stay for the next read. The -1 exits skip the discard because the reader ends
// anyway.
int ReaderHost::procesa() {
  QOR::qorLog* lg = bitacora();
  const unsigned char* base = leido_.datos();
  size_t off = 0;
  // Heartbeats ahead of the first unit.
  for (; leido_.pendiente() - off >= LONGITUD_LATIDO && es_latido(base + off); off += LONGITUD_LATIDO)
    suma(ajustes_.cuentas().latidos_del_host);

  // The reply to the presentation, at the start of what arrived.
  if (!respuesta_vista_ && es_mensaje_7(base + off, leido_.pendiente() - off)) {
    Unidad u;
    int l = siguiente_unidad(base + off, leido_.pendiente() - off, u);
    // Only the heartbeats before the reply are discarded; its first part stays, and the whole
    // reply is examined again from its start after the next read.
    if (l == UNIDAD_INCOMPLETA) {
      leido_.descarta(off);
      return 0;
    }
    // A reply without a valid length is not consumed here; it stays at off for the unit loop below
    // to judge.
    if (l > 0) {
      if (respuesta_7(base + off, static_cast<size_t>(l)) != 0) return -1;
      off += static_cast<size_t>(l);
    }
  }

  // Covers a writer that already enciphers while this reader has not loaded the key. It has to
  // happen before the loop, since expande() needs the cipher ready for the first type 3 block.
  if (!clave_cargada_ && writer_->encriptar()) {
    if (!carga_clave_sesion(expansor_->cifra(), salir_, nombre_, 400)) return -1;
    clave_cargada_ = true;
  }

  if (leido_.pendiente() - off < MINIMO_PENDIENTE) {
    leido_.descarta(off);
    return 0;
  }
  // Below the per-unit trace level the records of one read leave together.
  const bool juntar = !traza(lg, 10);
  TramoUnidades tramo(MAX_TRAMO);
  while (off < leido_.pendiente()) {
    Unidad u;
    int l = siguiente_unidad(base + off, leido_.pendiente() - off, u);
    // The unfinished unit is not an error: the loop stops with off at its first byte, so it
    // becomes the remainder.
    if (l == UNIDAD_INCOMPLETA) break;
    if (l == UNIDAD_INVALIDA) {
      // The records before the bad unit still reach the client.
      entrega_tramo(tramo, false);
      lg->log(0, "%s::svc()=>ERROR LONGITUD DE UNIDAD INVALIDA Puerto Remoto %d\n", nombre_, puerto_remoto_);
      return -1;
    }
    if (u.clase == ClaseUnidad::registro) suma(ajustes_.cuentas().registros_del_host);
    if (u.clase == ClaseUnidad::latido) {
      suma(ajustes_.cuentas().latidos_del_host);
      lg->log(10, "%s::svc()=>Respuesta al latido\n", nombre_);
    } else if (u.clase == ClaseUnidad::bloque && u.tipo_bloque == 3) {
      // The records gathered so far came before this block, so they leave first; expanding first
      // would put the block's records ahead of them.
      if (entrega_tramo(tramo, false) != 0) return -1;
      if (expande(base + off, static_cast<size_t>(l)) != 0) return -1;
    } else if (juntar && u.clase == ClaseUnidad::registro) {
      // A refused record closes the run and opens the next one. With 65000 bytes gathered, a
      // record of 1000 would make 66000, over MAX_TRAMO, so the 65000 are delivered and the record
      // starts a new run.
      if (!tramo.extiende(base + off, static_cast<size_t>(l))) {
        if (entrega_tramo(tramo, false) != 0) return -1;
        tramo.extiende(base + off, static_cast<size_t>(l));
      }
    } else {
      // Units that are not gathered travel alone in their own data block, after the run. With
      // per-unit tracing on, records take this way too, so each one gets its own trace lines.
      if (entrega_tramo(tramo, false) != 0) return -1;
      if (traza(lg, 300))
        lg->log(300, "%s::svc()=>antes crear bloque len%d..indice %d..largo %d\n", nombre_, l, static_cast<int>(off),
                static_cast<int>(leido_.pendiente()));
      if (entrega(base + off, static_cast<size_t>(l), false) != 0) return -1;
    }
    off += static_cast<size_t>(l);
  }
  // The run points into the read buffer: it leaves before the buffer moves.
  if (entrega_tramo(tramo, false) != 0) return -1;
  leido_.descarta(off);
  // A stop requested during the deliveries is reported as -1, which spares svc() another read.
  return salir_.load() ? -1 : 0;
}

// de_bloque does not change the delivery, only the wording of the out-of-memory line, which shows
// the remote port for records that came straight from the read.
int ReaderHost::entrega_tramo(TramoUnidades& tramo, bool de_bloque) {
  if (tramo.vacio()) return 0;
  const unsigned char* p = tramo.inicio();
  const size_t n = tramo.largo();
  // Emptying the run here does not touch the bytes: p and n were copied out, and the data lives in
  // the caller's buffer. The run is thus ready for reuse whether or not the delivery succeeds.
  tramo.vacia();
  // Plain records go straight to the client when nothing waits for the
  // handler; what did not go is queued behind, a cut record's rest as plain
  // bytes. A failed send queues everything: the handler reports it.
  const EntregaDirecta::Resultado r = entrega_.entrega(p, n, time_queue_, [this](Bloque&) { traza_bloque_creado(); });
  return r == EntregaDirecta::HECHO ? 0 : fallo_entrega(r, de_bloque);
}

// Uses encola(), not the direct path that entrega_tramo() may take, so the unit passes through the
// handler.
int ReaderHost::entrega(const unsigned char* p, size_t n, bool de_bloque) {
  const EntregaDirecta::Resultado r =
      entrega_.encola(p, n, time_queue_, false, [this](Bloque&) { traza_bloque_creado(); });
  return r == EntregaDirecta::HECHO ? 0 : fallo_entrega(r, de_bloque);
}

// Turns a failed delivery into the -1 that procesa() hands up to svc(). Lack of memory only logs
// and returns; the other failures also set salir_.
int ReaderHost::fallo_entrega(EntregaDirecta::Resultado r, bool de_bloque) {
  QOR::qorLog* lg = bitacora();
  if (r == EntregaDirecta::SIN_MEMORIA) {
    if (de_bloque)
      lg->log(0, "%s::Svc() badalloc ERROR new Mb3 %s\n", nombre_, "bad_alloc");
    else
      lg->log(0, "%s::Svc() badalloc ERROR new Mb3 %s Puerto Remoto %d \n", nombre_, "bad_alloc", puerto_remoto_);
    return -1;
  }
  lg->log(0, "%s::svc()=>ERROR ENCOLANDO DATOS PARA LOCAL\n", nombre_);
  salir_ = true;
  return -1;
}

// Takes a whole type 3 unit, prefix included, and delivers what it expands to. The order is fixed:
// decipher, then decompress, then cut into units. n must be at least PREFIJO_UNIDAD, or the
// unsigned subtraction for largo would wrap to a huge value.
int ReaderHost::expande(const unsigned char* p, size_t n) {
  QOR::qorLog* lg = bitacora();
  const unsigned char* datos = p + PREFIJO_UNIDAD;
  uint32_t largo = static_cast<uint32_t>(n - PREFIJO_UNIDAD);
  if (writer_->encriptar()) {
    if (traza(lg, 400)) lg->log(400, "%s::svc() clave de encripcion.\n", nombre_);
    if (!expansor_->abre_cifrado(datos, largo, nombre_, "%s::Svc() ERROR EN DESENCRIPCION Puerto Remoto %d \n",
                                 puerto_remoto_))
      return -1;
  }
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>descomprimiendo ..\n", nombre_);
  const unsigned char* registros = nullptr;
  uint32_t total = 0;
  // mmax_ is the limit given for the expanded length; a block beyond it ends the reader with its
  // own message, apart from the one for other decompression failures.
  int rc = expansor_->descomprime(datos, largo, static_cast<uint32_t>(mmax_), registros, total);
  if (rc == ExpansorBloques::LARGO_EXCESIVO) {
    lg->log(0, "%s::Svc() ERROR EN DESCOMPRESION LARGO EXCESIVO  %d Puerto Remoto %d\n", nombre_,
            static_cast<int>(total), puerto_remoto_);
    return -1;
  }
  if (rc != ExpansorBloques::OK) {
    lg->log(0, "%s::Svc() ERROR EN DESCOMPRESION Puerto Remoto %d\n", nombre_, puerto_remoto_);
    return -1;
  }
  // Both sizes are counted, n as received with its prefix and total after expansion.
  ajustes_.cuentas().bloque_del_host(n, total);
  if (traza(lg, 300)) {
    lg->log(300, "%s::svc()=>descomprimido ptrdata ..\n", nombre_);
    lg->log(300, "%s::Svc() copia ptrdata a buffer.ptr len=%d \n", nombre_, static_cast<int>(total));
  }
  const bool juntar = !traza(lg, 10);
  TramoUnidades tramo(MAX_TRAMO);
  size_t off = 0;
  while (off < total) {
    Unidad u;
    int l = siguiente_unidad(registros + off, total - off, u);
    // Stricter than procesa(): an incomplete unit is an error here too, because the expanded block
    // is already whole and no later read can bring the rest. The good records before it are still
    // delivered.
    if (l <= 0) {
      entrega_tramo(tramo, true);
      lg->log(0, "%s::svc()=>ERROR LONGITUD DE UNIDAD INVALIDA Puerto Remoto %d\n", nombre_, puerto_remoto_);
      return -1;
    }
    if (u.clase == ClaseUnidad::registro) suma(ajustes_.cuentas().registros_del_host);
    if (juntar && u.clase == ClaseUnidad::registro) {
      if (!tramo.extiende(registros + off, static_cast<size_t>(l))) {
        if (entrega_tramo(tramo, true) != 0) return -1;
        tramo.extiende(registros + off, static_cast<size_t>(l));
      }
    } else {
      if (entrega_tramo(tramo, true) != 0) return -1;
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>antes crear bloque len%d..\n", nombre_, l);
      if (entrega(registros + off, static_cast<size_t>(l), true) != 0) return -1;
    }
    off += static_cast<size_t>(l);
  }
  // The run is local to this call, so records still gathered would be lost without this last
  // delivery.
  return entrega_tramo(tramo, true);
}

// Records the session number, settles enciphering for this session and stores the number on disk.
// The order matters: the key is published first, then the writer gets the flag, then
// marca_respuesta() wakes it. Returns -1 when the key cannot be loaded or graba_sesion() fails.
int ReaderHost::respuesta_7(const unsigned char* p, size_t n) {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  lg->log(50, "%s::Svc() respuesta msj 7  \n", nombre_);
  if (lg->nivel >= 99) lg->dump(99, 1, p, n < 43 ? n : 43);
  // A reply under 42 bytes is passed over: nothing is recorded, the writer is not woken and
  // respuesta_vista_ stays false, so a later reply can still be taken.
  if (n < 42) return 0;
  Respuesta7 r;
  lee_respuesta_7(p, r);
  std::memcpy(sesion_nro_, r.sesion, 10);
  // The ten characters arrive without a terminator; the eleventh byte of sesion_nro_ is there for
  // it.
  sesion_nro_[10] = '\0';
  char flag[2] = {r.cifrado, '\0'};
  lg->log(50, "%s::Svc() respuesta msj 7  sesion %s \n", nombre_, sesion_nro_);
  lg->log(50, "%s::Svc() respuesta msj 7  fechs %s \n", nombre_, r.fecha);
  lg->log(50, "%s::Svc() respuesta msj 7  encrypt %s\n", nombre_, flag);
  const bool cifrar = r.cifrado == 'S';
  // The key is derived and published before the flags that make the other
  // tasks use it, so none of them has to wait for it.
  unsigned char clave[LONGITUD_CLAVE_SESION];
  // When the process already holds a key, clave_sesion() returns true and the derivation is
  // skipped, so later sessions share the first one's key.
  if (cifrar && !w->clave_sesion(clave)) {
    deriva_clave_sesion(texto_clave(ajustes_).c_str(), r.fecha, clave);
    w->publica_clave_sesion(clave);
    lg->log(400, "%s::Svc() digest es  %x  %d\n", nombre_, 0u, 16);
    lg->log(400, "%s::svc() clave de encripcion generacion.\n", nombre_);
  }
  // The volatile pointer keeps the compiler from dropping these writes as dead stores to a local
  // that is not read again.
  volatile unsigned char* v = clave;
  for (size_t i = 0; i < sizeof clave; ++i) v[i] = 0;
  // Recorded for this session only: the other sessions follow their own
  // host's reply.
  writer_->informar_respuesta_7(cifrar);
  respuesta_vista_ = true;
  marca_respuesta();
  lg->log(0, "%s::Svc() encriptar es  %d\n", nombre_, cifrar ? 1 : 0);
  if (cifrar && !clave_cargada_) {
    if (!carga_clave_sesion(expansor_->cifra(), salir_, nombre_, 400)) return -1;
    clave_cargada_ = true;
  }
  lg->log(0, "%s::svc()=>Respuesta a msj 7 (%.10s)\n", nombre_, sesion_nro_);
  return graba_sesion();
}

// Stores the ten characters of the session number at the start of the file. A write error, or an
// open error other than EACCES, is logged and the session goes on with 0; failing to create the
// file anew after removing it gives -1, which ends the reader.
int ReaderHost::graba_sesion() {
  QOR::qorLog* lg = bitacora();
  const std::string ruta = ajustes_.ruta_kor_id();
  // Written in place: the rest of the file, if any, is kept.
  ACE_HANDLE f = ACE_OS::open(ruta.c_str(), O_WRONLY | O_CREAT, 0666);
  if (f != ACE_INVALID_HANDLE) {
    if (ACE_OS::write(f, sesion_nro_, 10) != 10)
      lg->log(0, "%s::svc()=>ERROR: %d al grabar %s\n", nombre_, errno, ARCHIVO_ID);
    ACE_OS::close(f);
    return 0;
  }
  // errno is saved at once, as the log calls that follow may change it.
  const int error = errno;
  lg->log(0, "%s::svc()=>ERROR: %d Abriendo el archivo %s\n", nombre_, error, ARCHIVO_ID);
  lg->log(0, "%s::svc()=>ERROR: %d Actualizando nro. de sesion en %s\n", nombre_, error, ARCHIVO_ID);
  if (error != EACCES) return 0;
  lg->log(0, "%s::svc()=>ERROR: %d antes close %s\n", nombre_, error, ARCHIVO_ID);
  lg->log(0, "%s::svc()=>ERROR: %d antes remove %s\n", nombre_, error, ARCHIVO_ID);
  // On POSIX systems removing a file needs write permission on its directory, not on the file, so
  // a file that refuses to open for writing can often still be replaced.
  ACE_OS::unlink(ruta.c_str());
  lg->log(0, "%s::svc()=>ERROR: %d despues remove %s\n", nombre_, error, ARCHIVO_ID);
  f = ACE_OS::open(ruta.c_str(), O_WRONLY | O_CREAT, 0666);
  if (f == ACE_INVALID_HANDLE) {
    lg->log(0, "%s::svc()=>ERROR: %d falla reopen %s\n", nombre_, error, ARCHIVO_ID);
    return -1;
  }
  if (ACE_OS::write(f, sesion_nro_, 10) != 10) {
    lg->log(0, "%s::svc()=>ERROR: %d Actualizando nro. de sesion en nuevo %s\n", nombre_, error, ARCHIVO_ID);
  } else {
    lg->log(0, "%s::svc()=>: Actualizado nro. de sesion en nuevo %s\n", nombre_, ARCHIVO_ID);
  }
  ACE_OS::close(f);
  return 0;
}
