/*
 * Carries one client's units from its socket towards the host, on a thread that lives as long as
 * svc(). Each round of bucle() waits for the host session, sends a block that is full or overdue,
 * reads only when no pending unit can be handled, and passes the units to agrega() or reenvia().
 * Both consume from the front of leido_, so whatever they leave is looked at first in the next
 * round. After the loop the remaining units go out, the relay is ended and cierre() runs last,
 * because its hang-up must follow all data.
 */
#include "agent/local/local_reader.h"

#include <ace/INET_Addr.h>
#include <ace/OS_NS_sys_socket.h>
#include <ace/OS_NS_unistd.h>

#include <cerrno>
#include <new>

#include "agent/config/bitacora.h"
#include "agent/config/contadores.h"
#include "agent/config/st_wrk.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/hilos/crea_o_nulo.h"
#include "agent/proto/regzev_read.h"
#include "agent/proto/unidad.h"
#include "libqor/log/qor_log.h"
#include "libqor/util/utilidades.h"

namespace {


// Units under this many bytes wait for more data when forwarded one by one.
constexpr size_t MINIMO_REENVIO = 20;
// Most bytes of units forwarded together in one data block.
constexpr size_t MAX_TRAMO = 65536;
// Longest wait for the host session while it is not up: the writer wakes it
// as the session opens; a stop of this reader is seen between two waits.
constexpr int PAUSA_SIN_CONEXION_MS = 20;

}  // namespace

LocalReader::LocalReader(ACE_HANDLE socket, interface_conexion* escritor, const AjustesConexion& ajustes, int id,
                         int puerto_local)
    : LocalReaderBase("LocalReader", socket, escritor, ajustes, id),
      puerto_local_(puerto_local),
      tmax_(ajustes.tmax_local),
      mmax_(ajustes.mmax),
      time_queue_(ajustes.time_queue),
      es_mcas_(ajustes.es_mcas()) {}

LocalReader::~LocalReader() = default;

int LocalReader::svc() {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::svc()\n", nombre_);
  // A failed allocation is only remembered here: the thread must still reach the start barrier,
  // since iniciar() waits there too, and the error is logged further down.
  std::unique_ptr<Codificador> propio(crea_o_nulo<Codificador>());
  const bool sin_codificador = !propio;
  esperar_activacion();

  espera_.set_tmax(tmax_);
  lg->log(300, "%s::svc() espera max=%d, MMax=%d.\n", nombre_, tmax_, mmax_);
  if (es_mcas_) lg->log(300, "%s::svc() esMCAS.\n", nombre_);

  int resultado = 0;
  try {
    leido_.reserva(TAMANO_BUFFER);
    bloque_.resize(static_cast<size_t>(mmax_));
    // Room for both relay encoders is taken now, so usa_relevo() can add the second without a
    // reallocation that might throw there.
    codificadores_.reserve(HILOS_RELEVO);
    salidas_.resize(1);
    if (propio) codificadores_.push_back(std::move(propio));
  } catch (const std::bad_alloc& e) {
    lg->log(0, "%s::Svc() badalloc ERROR new %d %s\n", nombre_, mmax_, e.what());
    // Releasing the buffer makes the test below skip the loop, yet the thread still goes through
    // cierre() and its hang-up.
    leido_.libera();
    salir_ = true;
    resultado = -1;
  }
  if (leido_.reservada() && !codificadores_.empty()) {
    resultado = bucle();
    // Units the client sent before it left still travel, when the link is
    // up; after a refused unit only those gathered before it do (the refused
    // unit would only be refused again).
    if (resultado != -3 && !detenido_.load() && conexion_->conectado()) {
      bool agregando = es_mcas_ && conexion_->respuesta_7();
      if (agregando) {
        if ((rechazada_ || agrega() == 0) && bloque_len_ > 0) envia_bloque();
      } else if (!rechazada_) {
        // Passing true lowers the minimum from 20 bytes to the unit prefix, since no further data
        // will come to make up the count.
        reenvia(true);
      }
    }
    // Blocks still with the relay leave before the end is reported.
    const int rc = termina_relevo();
    // A relay failure replaces only a result of 0, so an earlier -3 still decides what cierre()
    // sends.
    if (rc < 0 && resultado == 0) resultado = rc;
  } else if (sin_codificador) {
    lg->log(0, "%s::Svc() badalloc ERROR new %d %s\n", nombre_, mmax_, "ArmadorBloques");
    resultado = -1;
  }
  // Cleared only after termina_relevo(), because the relay threads work on these encoders and
  // outputs until then.
  codificadores_.clear();
  salidas_.clear();
  return cierre(resultado, ajustes_.esperas.cierre_lector_ms, "%s::Svc() badalloc ERROR new mb6 %s\n",
                "%s::Svc() badalloc ERROR new mb7 %s\n");
}

// Applies the same minimum sizes as the handlers, so bucle() reads only when they could do nothing
// yet. A lone whole unit of 12 bytes counts as work when aggregating, but when forwarding it waits
// until 20 bytes are pending. A unit of invalid length also counts, so that the handler gets to
// refuse it.
bool LocalReader::hay_trabajo() const {
  if (leido_.pendiente() < PREFIJO_UNIDAD) return false;
  if (primero_ && leido_.pendiente() < 8) return false;
  const bool agregando = es_mcas_ && conexion_->respuesta_7();
  if (!agregando && leido_.pendiente() < MINIMO_REENVIO) return false;
  Unidad u;
  int l = siguiente_unidad(leido_.datos(), leido_.pendiente(), u);
  return l != UNIDAD_INCOMPLETA;
}

int LocalReader::bucle() {
  QOR::qorLog* lg = bitacora();
  while (!salir_.load()) {
    if (!conexion_->conectado()) {
      // The host session is not up (yet): wait for it.
      conexion_->espera_sesion(PAUSA_SIN_CONEXION_MS);
      continue;
    }
    // The port serves the log texts only; if the lookup fails it stays 0 and is tried again next
    // round.
    if (puerto_local_ == 0) {
      ACE_INET_Addr local;
      sockaddr_in sa{};
      int len = sizeof sa;
      if (ACE_OS::getsockname(socket_, reinterpret_cast<sockaddr*>(&sa), &len) == 0)
        puerto_local_ = ntohs(sa.sin_port);
    }

    int limite_ms = tmax_;
    if (traza(lg, 100)) {
      lg->log(100, "%s::svc()=>lectura inicial por registro... H=%d", nombre_, 10055);
      lg->log(100, "%s::svc()=>lectura por registro... H=%d", nombre_, static_cast<int>(socket_));
    }
    if (es_mcas_) {
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>esMCAS valido bloqueLen >= mmax..\n", nombre_);
      // agrega() never lets the block pass MMAX, so this catches one filled exactly, before more
      // is read.
      if (bloque_len_ >= static_cast<size_t>(mmax_)) {
        lg->log(10, "%s::svc()=>supero max bloque.. %d", nombre_, static_cast<int>(bloque_len_));
        int rc = envia_bloque();
        if (rc < 0) return rc;
        // A positive result means encoding failed and the block was kept; the pause keeps the
        // retry from spinning. TMAX 200 gives 200000 microseconds, and TMAX 0 falls back to 100
        // ms.
        if (rc > 0) ACE_OS::sleep(ACE_Time_Value(0, (tmax_ > 0 ? tmax_ : 100) * 1000));
        continue;
      }
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>esMCAS valido espera == 0..\n", nombre_);
      if (espera_.activa() && traza(lg, 300)) lg->log(300, "%s::svc()=>esMCAS calculo tstop..\n", nombre_);
      int ms = 0;
      if (espera_.mira_trazado(nombre_, limite_ms, ms) == EsperaTmax::Estado::vencida) {
        if (traza(lg, 100)) lg->log(100, "%s:svc()=>supero el tiempo espera mmax.. To%d", nombre_, ms);
        // With nothing gathered the expired clock is just restarted; otherwise an empty block
        // would be sent.
        if (bloque_len_ == 0) {
          if (traza(lg, 300)) lg->log(300, "%s::svc()=>esMCNG bloqueLen==0 espera =0..\n", nombre_);
          espera_.reinicia();
        } else {
          if (traza(lg, 300))
            lg->log(300, "%s::svc()=>regresa a RegTemp inicio =%d..\n", nombre_, static_cast<int>(leido_.pendiente()));
          int rc = envia_bloque();
          if (rc < 0) return rc;
          if (rc > 0) ACE_OS::sleep(ACE_Time_Value(0, (tmax_ > 0 ? tmax_ : 100) * 1000));
          continue;
        }
      }
    }

    if (!hay_trabajo()) {
      // While a block is being gathered the wait is bounded, so the loop comes back to check its
      // clock; without one there is no deadline to keep and -1 is passed. A limit of 1500 ms
      // becomes 1 s plus 500000 microseconds.
      const ACE_Time_Value limite(limite_ms / 1000, (limite_ms % 1000) * 1000);
      const LecturaPendiente::Lectura l = leido_.lee(socket_, bloque_len_ == 0 ? -1 : limite_ms, limite, nombre_);
      const int r = l.resultado;
      if (l.leidos <= 0) {
        if (r == 1) continue;  // a lone heartbeat
        if (r == 0) {
          lg->log(0, "%s::svc()=>ERROR Desconexion Puerto Local %d\n", nombre_, puerto_local_);
          salir_ = true;
          return -1;
        }
        if (r == REGZEV_TIMEOUT) {
          if (traza(lg, 100)) lg->log(100, "%s=>TIMEOUT EN Lectura ..REINTENTANDO\n", nombre_);
          continue;
        }
        // detener() sets salir_ before it shuts the receive side, so a read failing after that is
        // a requested stop, not an error.
        if (salir_.load()) return 0;
        lg->log(0, "%s::svc()=>ERROR (%d) LEYENDO REGISTRO ZEV Puerto Local %d \n", nombre_, errno,
                puerto_local_);
        salir_ = true;
        return -1;
      }
    }
    // The read may have brought only part of a unit; it stays in leido_ and the next round adds to
    // it.
    if (!hay_trabajo()) continue;

    if (primero_) {
      // Heartbeats ahead of the first unit carry no agent code.
      while (leido_.pendiente() >= LONGITUD_LATIDO && es_latido(leido_.datos())) leido_.descarta(LONGITUD_LATIDO);
      // Dropping heartbeats can leave too few bytes to reach the agent code at bytes 4-7.
      if (leido_.pendiente() < 8) continue;
      int rc = primer_mensaje();
      if (rc != 0) return rc;
      primero_ = false;
    }
    // Chosen anew each round, because the host's answer can arrive while the reader is already
    // forwarding.
    int rc = (es_mcas_ && conexion_->respuesta_7()) ? agrega() : reenvia(false);
    if (rc < 0) return rc;
    if (rc > 0) ACE_OS::sleep(ACE_Time_Value(0, (tmax_ > 0 ? tmax_ : 100) * 1000));
  }
  return 0;
}

// Needs 8 pending bytes, which bucle() checks. It copies the agent code and discards nothing, so
// the client's first unit is still forwarded after this message.
int LocalReader::primer_mensaje() {
  QOR::qorLog* lg = bitacora();
  lg->log(0, "%s::svc()=>Primermsj\n", nombre_);
  lg->dump(0, 0, leido_.datos(), leido_.pendiente() < 31 ? leido_.pendiente() : 31);
  char agente[5] = {};
  ebcdic_a_ascii(leido_.datos() + 4, agente, 4);
  lg->log(0, "%s::svc()=>Primermsj inicializa largom %s\n", nombre_, "00090");
  lg->log(0, "%s::svc()=>Primermsj transform ASCII\n", nombre_);
  lg->log(0, "%s::svc()=>Primermsj EBCDICTOASCII agente %s\n", nombre_, agente);
  lg->log(0, "%s::svc()=>Primermsj copia largo %s\n", nombre_, "00090");
  lg->log(0, "%s::svc()=>Primermsj copia agente %s\n", nombre_, agente);
  unsigned char mensaje[LONGITUD_PRIMER_MENSAJE];
  construye_primer_mensaje(mensaje, agente);
  const EntregaDirecta::Resultado r =
      entrega_.encola(mensaje, sizeof mensaje, EntregaDirecta::SIN_PLAZO, false, [&](Bloque&) {
        if (traza(lg, 100)) {
          lg->log(100, "%s::Svc() Bloque Length %d\n", nombre_, static_cast<int>(sizeof mensaje));
          lg->dump(100, 1, mensaje, sizeof mensaje);
        }
      });
  if (r != EntregaDirecta::HECHO)
    return fallo_entrega(r, "%s::Svc() badalloc ERROR new Mb %s\n",
                         "%s::svc()=>ERROR ENCOLANDO DATOS PARA HOST Primermsj\n");
  if (traza(lg, 100)) lg->log(100, "%s::svc()=>Envio al WriterHost Primermsj\n", nombre_);
  return 0;
}

int LocalReader::reenvia(bool todo) {
  QOR::qorLog* lg = bitacora();
  const unsigned char* base = leido_.datos();
  // Below the per-unit trace level the units of one read travel together
  // (the session writer sends them unchanged, back to back).
  const bool juntar = !traza(lg, 10);
  TramoUnidades tramo(MAX_TRAMO);
  CuentaRegistros cuenta(ajustes_.conexion);
  size_t off = 0;
  int rc = 0;
  while (leido_.pendiente() - off >= (todo ? PREFIJO_UNIDAD : MINIMO_REENVIO)) {
    Unidad u;
    int l = siguiente_unidad(base + off, leido_.pendiente() - off, u);
    if (l == UNIDAD_INCOMPLETA) break;
    if (l == UNIDAD_INVALIDA) {
      lg->log(0, "%s::svc()=>ERROR LONGITUD DE REGISTRO INVALIDA Puerto Local %d\n", nombre_, puerto_local_);
      rechazada_ = true;
      salir_ = true;
      rc = -1;
      break;
    }
    if (u.clase == ClaseUnidad::latido) {
      off += LONGITUD_LATIDO;
      continue;
    }
    cuenta.uno();
    if (juntar) {
      // A run is one start and one length, so it can hold only adjacent bytes. When it refuses a
      // unit, it is sent first and, now empty, takes that same unit; off has not moved yet, so a
      // failed send leaves the unit unconsumed.
      if (!tramo.extiende(base + off, static_cast<size_t>(l))) {
        cuenta.anota();
        if (encola_tramo(tramo) != 0) {
          rc = -1;
          break;
        }
        tramo.extiende(base + off, static_cast<size_t>(l));
      }
      off += static_cast<size_t>(l);
      continue;
    }
    if (traza(lg, 10))
      lg->log(10, "%s::Svc() indice=%d, largo=%d, Length %d\n", nombre_, static_cast<int>(off), l,
              static_cast<int>(leido_.pendiente()));
    cuenta.anota();
    const EntregaDirecta::Resultado r =
        entrega_.encola(base + off, static_cast<size_t>(l), EntregaDirecta::SIN_PLAZO, false,
                        [&](Bloque&) { lg->log(10, "%s::Svc() Bloque Length %d\n", nombre_, l); });
    if (r != EntregaDirecta::HECHO) {
      rc = fallo_entrega(r, "%s::Svc() badalloc ERROR new Mb %s\n", "%s::svc()=>ERROR ENCOLANDO DATOS PARA HOST\n");
      break;
    }
    off += static_cast<size_t>(l);
  }
  // What was gathered before a failure still goes (the run points into the
  // read buffer, so it leaves before the buffer moves).
  cuenta.anota();
  if (encola_tramo(tramo) != 0) rc = -1;
  leido_.descarta(off);
  return rc;
}

int LocalReader::encola_tramo(TramoUnidades& tramo) {
  if (tramo.vacio()) return 0;
  // Straight to the host when nothing waits for the session writer; what
  // did not go (all of it after a failed send) is queued behind.
  const EntregaDirecta::Resultado r = entrega_.entrega(tramo.inicio(), tramo.largo(), EntregaDirecta::SIN_PLAZO);
  // Emptied whatever the outcome: reenvia() calls once more on its way out and must not hand over
  // the same bytes twice.
  tramo.vacia();
  if (r == EntregaDirecta::HECHO) return 0;
  return fallo_entrega(r, "%s::Svc() badalloc ERROR new Mb %s\n", "%s::svc()=>ERROR ENCOLANDO DATOS PARA HOST\n");
}
