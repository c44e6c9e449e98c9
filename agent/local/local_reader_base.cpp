#include "agent/local/local_reader_base.h"

#include <ace/OS_NS_string.h>
#include <ace/OS_NS_sys_socket.h>
#include <ace/OS_NS_unistd.h>

#include <cstdio>
#include <cstring>

#include "agent/config/bitacora.h"
#include "agent/config/contadores.h"
#include "agent/config/st_wrk.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/hilos/cola.h"
#include "libqor/log/qor_log.h"
#include "libqor/util/utilidades.h"

namespace {

SalidaDirecta* salida_de(interface_conexion* escritor) {
  auto* q = dynamic_cast<interface_msg_queue*>(escritor);
  return q ? q->salida_directa() : nullptr;
}

ColaMensajes* cola_de(interface_conexion* escritor) {
  auto* q = dynamic_cast<interface_msg_queue*>(escritor);
  return q ? q->getMsgQueue() : nullptr;
}

}  // namespace

LocalReaderBase::LocalReaderBase(const char* clase, ACE_HANDLE socket, interface_conexion* escritor,
                                 const AjustesConexion& ajustes, int id)
    : id_(id),
      socket_(socket),
      ajustes_(ajustes),
      conexion_(escritor),
      salida_(salida_de(escritor)),
      entrega_(salida_, cola_de(escritor), &ajustes_.cuentas().bytes_al_host) {
  std::snprintf(clase_, sizeof clase_, "%s", clase);
  std::snprintf(nombre_, sizeof nombre_, "%s", clase);
}

LocalReaderBase::~LocalReaderBase() {
  if (contado_) Contadores::instancia().cliente_desconectado();
  bitacora()->log(10, "%s::~%s", nombre_, nombre_);
}

int LocalReaderBase::iniciar() {
  // Named before the thread exists, so the thread never sees the name change.
  std::snprintf(nombre_, sizeof nombre_, "%s%d", clase_, id_);
  if (activate(THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED, 1) == -1) {
    bitacora()->log(0, "%s::iniciar()=>ERROR ACTIVANDO THREAD %s\n", nombre_, errno_texto().c_str());
    return -1;
  }
  esperar_activacion();
  // One local client per started reader, until the reader goes.
  contado_ = true;
  Contadores::instancia().cliente_conectado();
  return 0;
}

int LocalReaderBase::detener() {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::detener()=>%d\n", nombre_, static_cast<int>(thr_count()));
  if (thr_count() > 0) {
    detenido_ = true;
    salir_ = true;
    if (salida_) salida_->despierta();
    ACE_OS::shutdown(socket_, ACE_SHUTDOWN_READ);
    lg->log(10, "%s::detener()=> esperando fin...\n", nombre_);
  }
  // Joined whether it is still running or has already ended by itself (the
  // client left): a joinable thread that is never joined keeps its stack for
  // the life of the process. A thread already joined makes this return at once.
  wait();
  lg->log(10, "%s::detener()=>fin\n", nombre_);
  return 0;
}

int LocalReaderBase::fallo_entrega(EntregaDirecta::Resultado r, const char* texto_memoria, const char* texto_cola,
                                   int puerto) {
  if (r == EntregaDirecta::SIN_MEMORIA)
    bitacora()->log(0, texto_memoria, nombre_, "bad_alloc");
  else
    bitacora()->log(0, texto_cola, nombre_, puerto);
  salir_ = true;
  return -1;
}

int LocalReaderBase::cierre(int resultado, int pausa_ms, const char* texto_mb6, const char* texto_mb7) {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::svc()=>saliendo...", nombre_);
  // The pause lasts until the session writer has written (or dropped) every
  // block this reader handed it, pausa_ms at most; detener() cuts it short
  // (the handler is closing anyway).
  if (pausa_ms > 0 && salida_ && !detenido_.load()) salida_->espera_sin_pendientes(pausa_ms, detenido_);
  ACE_OS::shutdown(socket_, ACE_SHUTDOWN_READ);

  if (resultado != -3 && conexion_ && conexion_->conectado()) {
    Bloque estado = crea_bloque_vacio(MB_ERROR_LECTOR);
    if (!estado) {
      lg->log(0, texto_mb6, nombre_, "bad_alloc");
    } else if (encola_con_plazo(cola(), estado, ajustes_.time_queue) != 0) {
      lg->log(0, "%s::svc()=>ERROR ENCOLANDO DIAGNOSTICO PARA HOST %s\n", nombre_, errno_texto().c_str());
    }
  }

  Bloque colgar = crea_bloque_vacio(MB_COLGAR);
  if (!colgar) {
    lg->log(0, texto_mb7, nombre_, "bad_alloc");
  } else if (encola_o_espera(cola(), colgar) == 0) {
    lg->log(0, "%s::svc()=>ENCOLANDO HANGUP AL WRITER-HOST\n", nombre_);
  } else {
    lg->log(0, "%s::svc()=>ERROR ENCOLANDO HANGUP AL WRITER-LOCAL\n", nombre_);
  }
  lg->log(10, "%s::svc()=> FIN", nombre_);
  return resultado;
}
