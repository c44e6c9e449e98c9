/*
 * Runs the life of one host-side thread: iniciar() launches it, inicio_svc() and fin_svc() frame
 * the body supplied through CuerpoHost, and detener() asks it to end and waits. The link is opened
 * by conectar() and taken down by desconectar(), which also wakes a dequeue blocked on the task's
 * queue. Other threads reach the task through the atomics salir_, activo_ and id_, and detener()
 * signals aviso_ so that bounded waits notice the change early.
 */
#include "agent/host/hilo_host.h"

#include <ace/OS_NS_fcntl.h>
#include <ace/OS_NS_unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "agent/config/bitacora.h"
#include "agent/proto/bloque_mensaje.h"
#include "agent/hilos/cola.h"
#include "agent/proto/rol.h"
#include "libqor/util/utilidades.h"

namespace {

// Process-wide settings made once, on the thread that builds the first
// host task (before any task thread runs): writes to a peer that has gone
// fail with EPIPE instead of ending the process, and the time-zone data that
// every local-time conversion reads is loaded here rather than first by two
// task threads at once.
void prepara_proceso() {
  static const bool hecho = [] {
    std::signal(SIGPIPE, SIG_IGN);
    tzset();
    return true;
  }();
  (void)hecho;
}

}  // namespace

HiloHost::HiloHost(CuerpoHost& cuerpo, const char* clase, const AjustesConexion& ajustes, QOR::Com_TCP* com,
                   const RasgosWriter& rasgos, FinHilo* fin_hilo)
    : rasgos_(rasgos),
      ajustes_(ajustes),
      com_(com),
      enlace_(nombre_, ajustes_, rasgos),
      ventana_(nombre_),
      cuerpo_(cuerpo),
      fin_hilo_(fin_hilo) {
  prepara_proceso();
  // clase_ holds 15 characters at most, enough for "WriterHostFix" (13); the wider nombre_ leaves
  // room for the id that renombra() appends.
  std::snprintf(clase_, sizeof clase_, "%s", clase);
  std::snprintf(nombre_, sizeof nombre_, "%s", clase);
  std::snprintf(seccion_, sizeof seccion_, "%s", ajustes_.seccion.c_str());
  if (!com_) com_.reset(new QOR::Com_TCP(QOR::Com::CLIENTE));
}

HiloHost::~HiloHost() {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::~%s=>delete com", nombre_, nombre_);
  com_.reset();
  enlace_.cierra_socket();
  lg->log(10, "%s::~%s", nombre_, nombre_);
}

void HiloHost::renombra() {
  const int id = id_.load();
  // The name is rebuilt only when the id has changed: class "WriterHost" with id 12 becomes
  // "WriterHost12".
  if (id == id_nombre_) return;
  id_nombre_ = id;
  std::snprintf(nombre_, sizeof nombre_, "%s%d", clase_, id);
  if (com_) com_->set_nombre(nombre_);
}

void HiloHost::traza_desconectado(unsigned rol) {
  bitacora()->log(15, "%s%d::informar_desconectado(%c)", clase_, id_.load(), letra_rol(rol));
}

void HiloHost::lee_kor_id(char (&agente_id)[11]) {
  QOR::qorLog* lg = bitacora();
  // The zeros go in first so that a short file is padded on the right: the four bytes 1234 give
  // "1234000000", and an empty file leaves ten zeros.
  std::memcpy(agente_id, "0000000000", 10);
  agente_id[10] = '\0';
  ACE_HANDLE f = ACE_OS::open(ajustes_.ruta_kor_id().c_str(), O_RDONLY);
  if (f == ACE_INVALID_HANDLE) {
    lg->log(0, "%s::iniciar()=>ERROR:: apertura KOR.id %d", nombre_, errno);
    return;
  }
  char leido[10];
  ssize_t n = ACE_OS::read(f, leido, sizeof leido);
  if (n < 0) {
    lg->log(0, "%s::iniciar()=>ERROR:: lectura KOR.id %d", nombre_, errno);
  } else {
    std::memcpy(agente_id, leido, static_cast<size_t>(n));
  }
  ACE_OS::close(f);
}

// ---- start and stop -------------------------------------------------------

int HiloHost::iniciar() {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::iniciar()...", nombre_);
  // Differs from the initial id 0, so the name is built even before a local connection id exists
  // ("WriterHost0").
  id_nombre_ = -1;
  renombra();
  // The precision keeps five characters, the longest port number, which with the terminator fill
  // the buffer.
  std::snprintf(puerto_target_, sizeof puerto_target_, "%.5s", ajustes_.puerto_host.c_str());
  cuerpo_.prepara_inicio();

  // Nobody joins a detached thread: its end is awaited through fin_hilo_.
  const long flags = fin_hilo_ ? (THR_NEW_LWP | THR_DETACHED | THR_INHERIT_SCHED)
                             : (THR_NEW_LWP | THR_JOINABLE | THR_INHERIT_SCHED);
  // Must come before activate(): a detached thread can finish, and report its end through close(),
  // before activate() has returned.
  if (fin_hilo_) fin_hilo_->hilo_inicia();
  if (activate(flags, 1) == -1) {
    // With no thread running, close() will not balance hilo_inicia(), so this branch does. The
    // trace comes first because hilo_termina() may delete this object, and no member may be used
    // after it.
    lg->log(0, rasgos_.iniciar_error, nombre_);
    // The thread's share of the session is let go at once.
    if (fin_hilo_) fin_hilo_->hilo_termina();
    return -1;
  }
  // Pairs with the same call in inicio_svc(), which the thread makes after setting its queue's
  // water marks.
  esperar_activacion();
  return 0;
}

int HiloHost::detener() {
  QOR::qorLog* lg = bitacora();
  lg->log(15, "%s::detener >>> %d\n", nombre_, static_cast<int>(thr_count()));
  // This leaves the queue active again, so the hang-up below can still be queued. salir_ is set
  // before aviso_ is signalled so that a woken wait finds it true.
  desconectar();
  salir_ = true;
  aviso_.avisa();
  Bloque colgar = crea_bloque_vacio(MB_COLGAR);
  if (!colgar) {
    lg->log(0, rasgos_.detener_badalloc, nombre_, "bad_alloc");
  } else if (encola_colgar(msg_queue(), colgar) != 0) {
    lg->log(10, "%s::detener()=> no es posible encolar thr_count()=%d\n", nombre_, static_cast<int>(thr_count()));
  }
  lg->log(10, "%s::detener()=> wait de thr_count()=%d\n", nombre_, static_cast<int>(thr_count()));
  if (fin_hilo_)
    fin_hilo_->espera_fin_hilo(-1);
  else
    wait();
  lg->log(10, "%s::detener()=> fin\n", nombre_);
  return -1;
}

// ---- host connection -------------------------------------------------------

int HiloHost::conectar() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  lg->log(10, "%s::conectar()...", nombre_);
  // A task whose window does not end the process only refuses to connect while out_of_hours is
  // set; it never sets the flag here.
  if (!rasgos_.ventana_termina_proceso) {
    if (w->out_of_hours.load()) return -1;
  } else {
    if (!ventana_.dentro(Horario::ahora_por_segundo())) {
      w->out_of_hours = true;
      // Does not return: with out_of_hours just set, desconectar() closes the link and then ends
      // the process.
      desconectar();
    }
    if (w->stop_requested.load()) {
      salir_ = true;
      return -1;
    }
  }
  enlace_.elige_direccion();
  return enlace_.abre(*com_);
}

void HiloHost::desconectar() {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::desconectar()...", nombre_);
  cuerpo_.antes_de_desconectar();
  enlace_.cierra();
  if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>mtx release ...\n", nombre_);
  // Deactivating makes a blocked dequeue return -1 without removing any queued message. The queue
  // must be activated again afterwards, or later enqueues and dequeues would fail.
  msg_queue()->deactivate();
  if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>getMsgQueue()->deactivate() ...\n", nombre_);
  msg_queue()->pulse();
  if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>getMsgQueue()->pulse() ...\n", nombre_);
  msg_queue()->activate();
  if (traza(lg, 300)) lg->log(300, "%s::desconectar()=>>getMsgQueue()->activate() ...\n", nombre_);
  if (rasgos_.desconectar_extra) lg->log(10, rasgos_.desconectar_extra, nombre_);
  lg->log(10, "%s::desconectar()=>FIN", nombre_);
  if (rasgos_.ventana_termina_proceso && st_wrk::instancia()->out_of_hours.load()) {
    lg->log(0, "WriterHost::desconectar...fuera de horario. Se reinicia\n");
    // The process ends at once: the line must reach the file first.
    lg->vacia();
    ACE_OS::_exit(-1);
  }
  // Runs after the link is closed and the queue is usable again, so the hook and the waits woken
  // below find both settled.
  cuerpo_.al_desconectar();
  aviso_.avisa();
}

bool HiloHost::duerme_ms(int total_ms, bool corta_con_parada) {
  st_wrk* w = st_wrk::instancia();
  // The flags are looked at before each step, so a stop is noticed within about 50 ms. For 120 ms
  // the steps are 50, 50 and 20; a total of zero does not sleep at all.
  for (int ms = 0; ms < total_ms; ms += 50) {
    if (salir_.load() || (corta_con_parada && w->stop_requested.load())) return false;
    ACE_OS::sleep(ACE_Time_Value(0, 1000 * std::min(50, total_ms - ms)));
  }
  return !salir_.load();
}

// ---- first and last steps of the thread --------------------------------------

void HiloHost::inicio_svc() {
  QOR::qorLog* lg = bitacora();
  lg->log(10, "%s::svc()\n", nombre_);
  if (ajustes_.cola_alta > 0) ajusta_marcas_cola(*msg_queue(), ajustes_, nombre_);
  esperar_activacion();
  activo_ = true;
  ventana_.carga(ajustes_.horario);
  lg->log(10, "%s::svc() desde-hasta [%d-%d]...", nombre_, ventana_.horario().desde(), ventana_.horario().hasta());
}

void HiloHost::fin_svc(bool vaciar) {
  QOR::qorLog* lg = bitacora();
  if (vaciar) {
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>salir...\n", nombre_);
    // Counted before the flush, which discards the messages that will no longer be sent.
    lg->log(10, "%s::svc=>MENSAJES PENDIENTES =%d\n", nombre_, static_cast<int>(msg_queue()->message_count()));
    msg_queue()->flush();
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>flush...\n", nombre_);
  }
  // A failed heartbeat has already disconnected and set desconectado_; calling again would repeat
  // the hooks and the queue wake-up.
  if (!desconectado_) desconectar();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>desconectar ...\n", nombre_);
  cuerpo_.termina_reader();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>informar desconectado ...\n", nombre_);
  traza_desconectado(3);
  lg->log(10, "%s::svc()=>FIN THREAD\n", nombre_);
}

int HiloHost::close(u_long) {
  if (fin_hilo_) fin_hilo_->hilo_termina();  // may delete this: nothing after it
  return 0;
}
