#include "agent/local/local_reader_fix.h"

#include <ace/OS_NS_unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/hilos/cola.h"
#include "agent/proto/reg_read_fix.h"
#include "libqor/log/qor_log.h"

namespace {


// The number the read traces have always carried.
constexpr int MARCA_LECTURA = 10055;
// Header wait when TIMEOUT is below 1 (seconds).
constexpr int ESPERA_CABECERA_DEFECTO = 30;
// Longest pause between looks at the session while it is not up (ms).
constexpr int PAUSA_SIN_SESION_MS = 1000;
// Steps of that pause: how soon a stop request is seen (ms).
constexpr int PASO_PAUSA_MS = 50;

}  // namespace

LocalReaderFix::LocalReaderFix(ACE_HANDLE socket, interface_conexion* escritor, const AjustesConexion& ajustes,
                               int id)
    : LocalReaderBase("LocalReaderFix", socket, escritor, ajustes, id) {}

LocalReaderFix::~LocalReaderFix() = default;

int LocalReaderFix::svc() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  lg->log(10, "%s::svc()\n", nombre_);
  esperar_activacion();

  int resultado = 0;
  try {
    buffer_.reset(new unsigned char[REG_FIX_TRAMO]);
    lector_.reset(new LectorFix(socket_));
  } catch (const std::bad_alloc& e) {
    lg->log(0, "%s::Svc() badalloc Error new 10k %s\n", nombre_, e.what());
    salir_ = true;
    resultado = -1;
  }
  while (!salir_.load()) {
    if (w->out_of_hours.load()) {
      lg->log(0, "%s::svc()=>salir thread fuera horario", nombre_);
      salir_ = true;
      break;
    }
    resultado = lee_registros();
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>SALE NO ESTA CONECTADO\n", nombre_);
    espera_sesion();
  }
  buffer_.reset();
  lector_.reset();
  return cierre(resultado, 0, "%s::Svc() badalloc Error new mb6 %s\n", "%s::Svc() badalloc Error new mb7 %s\n");
}

void LocalReaderFix::espera_sesion() {
  for (int ms = 0; ms < PAUSA_SIN_SESION_MS && !salir_.load() && !conexion_->conectado(); ms += PASO_PAUSA_MS) {
    // The session writer enables the direct path to the host as it opens
    // the session: that wakes this wait at once.
    if (salida_) {
      if (!salida_->espera_habilitada(PASO_PAUSA_MS)) continue;
      if (conexion_->conectado()) break;
    }
    // No signal to wait on (or enabled while the session is not seen yet):
    // a plain step, never a spin.
    ACE_OS::sleep(ACE_Time_Value(0, PASO_PAUSA_MS * 1000));
  }
}

int LocalReaderFix::lee_registros() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  const int timeout = ajustes_.timeout;
  const ACE_Time_Value espera(timeout < 1 ? ESPERA_CABECERA_DEFECTO : timeout * 5);
  const int time_queue = ajustes_.time_queue;
  char prefijo_cola[64];
  std::snprintf(prefijo_cola, sizeof prefijo_cola, "%s::svc()=>Q-HOST", nombre_);

  while (!salir_.load() && conexion_->conectado() && !w->out_of_hours.load()) {
    if (traza(lg, 10)) {
      lg->log(10, "%s::svc()=>lectura inicial por registro... H=%d", nombre_, MARCA_LECTURA);
      lg->log(10, "%s::svc()=>lectura por registro... H=%d", nombre_, static_cast<int>(socket_));
    }
    // Below the per-unit traces the units already read together travel
    // together: one send (or one queued block) for the run.
    const bool por_unidad = traza(lg, 10);
    bool es_bloque = false;
    int longitud = 0;
    int unidades = 0;
    // Where the unit or run is: buffer_, or the reader's own buffer.
    const unsigned char* datos = buffer_.get();
    const int rc = por_unidad ? lector_->lee(buffer_.get(), &espera, es_bloque, longitud, nombre_, timeout)
                              : lector_->lee_tramo(buffer_.get(), REG_FIX_TRAMO, LectorFix::Tramo::todas, &espera,
                                                   unidades, nombre_, timeout, &datos);
    if (rc <= 0) {
      const int error = errno;
      if (rc == 0) {
        lg->log(0, "%s::svc()=>Desconexion\n", nombre_);
      } else {
        lg->log(0, "%s::svc()=>ERROR (%d) LEYENDO REGISTRO ZEV\n", nombre_, error);
      }
      salir_ = true;
      return -1;
    }
    if (!conexion_->conectado()) {
      lg->log(0, "Sin conexion ");
      salir_ = true;
      return -3;
    }
    // Below the per-unit traces the run goes straight to the host when
    // nothing this reader queued waits for the session writer; only what did
    // not go is queued.
    const size_t largo = static_cast<size_t>(rc);
    const auto antes = [&](Bloque&) {
      if (!traza(lg, 10)) return;
      lg->log(10, "%s::svc()=>encolando (%d)\n", nombre_, rc);
      if (ColaMensajes* c = cola()) registra_cola(10, prefijo_cola, *c);
    };
    const EntregaDirecta::Resultado r = por_unidad ? entrega_.encola(datos, largo, time_queue, false, antes)
                                                   : entrega_.entrega(datos, largo, time_queue, antes);
    if (r != EntregaDirecta::HECHO)
      return fallo_entrega(r, "%s::Svc() badalloc Error new Mb4 %s\n", "%s::svc()=>ERROR ENCOLANDO DATOS PARA HOST\n");
  }
  return 0;
}
