// Service_::svc - the agent's main task: defaults and parameter dump, running
// report, daily window, the connections, then the event loop and the shutdown
// (service_parada.cpp).
#include <ace/OS_NS_unistd.h>
#include <ace/Thread.h>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "agent/config/contadores.h"
#include "agent/config/horario.h"
#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "agent/observa/diario.h"
#include "agent/service/parametros.h"
#include "agent/service/service.h"
#include "agent/sesion/conexiones.h"
#include "libqor/log/qor_log.h"

#ifndef ZEV_DEFAULT_HOST
#error "ZEV_DEFAULT_HOST (the default central host address) must be defined by the build"
#endif

namespace {
// The one-second pause after starting the acceptors and the writers; a stop
// request cuts it short.
void espera_segundo() {
  st_wrk* w = st_wrk::instancia();
  for (int i = 0; i < 10 && !w->stop_requested; ++i) ACE_OS::sleep(ACE_Time_Value(0, 100000));
}

// Starts the acceptors or the writers in order; the first that fails sets
// the stop flag and the rest are left unstarted.
template <class Tarea>
void inicia_tareas(std::vector<std::unique_ptr<Tarea>>& tareas, const char* clase, const char* error) {
  QOR::qorLog* lg = bitacora();
  for (size_t i = 0; i < tareas.size(); ++i) {
    lg->log(10, "iniciando %s %d ...\n", clase, static_cast<int>(i));
    if (tareas[i]->iniciar() == -1) {
      lg->log(0, "ERROR: %s\n", error);
      st_wrk::instancia()->stop_requested = true;
      return;
    }
  }
}
}  // namespace

int Service_::svc() {
  std::fputs("::svc\n", stderr);
  st_wrk* w = st_wrk::instancia();
  ACE_Reactor* r = ACE_Reactor::instance();
  reactor(r);
  // A console control signal may interrupt the wait of the event loop; the
  // wait resumes and serves the notification that the stop request posted.
  r->restart(true);
  reactor_control_ = r;
  w->stop_requested = false;
  std::memset(datos_->parametros, 0, sizeof datos_->parametros);
  datos_->config.open();

  prepara_parametros();

  // Only a service run can report; the loop's thread owns the reactor.
  report_status(ZEV::SERVICIO_EJECUTANDO);
  r->owner(ACE_Thread::self());
  // The loop pings the watchdog: a loop that stops turning stops the pings.
  vigilancia_.programa(r);
  Diario::evento(LOG_NOTICE, std::string("Tramex iniciado (") + name() + ")");

  bitacora()->log(0, "Iniciando:%s\n", datos_->seccion.c_str());

  // A stop that ended the sleep skips building what would be torn down at once.
  if (espera_horario() && !w->stop_requested) {
    crea_conexiones();
    inicia_metricas();
    inicia_conexiones();
  }
  bucle_eventos();
  apagado();
  return 0;
}

void Service_::prepara_parametros() {
  Configuracion& config = datos_->config;
  const char* s = datos_->seccion.c_str();
  if (config.get_names(s).empty()) config.crea_seccion(s);
  Parametros::completa(config, s, ZEV_DEFAULT_HOST, bitacora());
  Parametros::vuelca(config, s, datos_->version.c_str(), datos_->parametros, sizeof datos_->parametros);
  bitacora()->log(0, "%s", datos_->parametros);
}

bool Service_::espera_horario() {
  st_wrk* w = st_wrk::instancia();
  const Horario ventana = Horario::de_config(datos_->config, datos_->seccion.c_str());
  QOR::qorLog* lg = bitacora();
  lg->log(10, "Horario - desde-hasta [%d-%d]...", ventana.desde(), ventana.hasta());
  const int dormir = ventana.hasta_apertura(Horario::ahora());
  if (dormir == 0) return true;
  lg->log(10, "Fuera del horario a dormir %d segundos\n", dormir);
  // The status line and the journal say until when; the sleep pings the watchdog.
  Contadores::instancia().esperando_horario(ventana.desde());
  char hasta[8];
  std::snprintf(hasta, sizeof hasta, "%02d:%02d", ventana.desde() / 3600 % 24, ventana.desde() % 3600 / 60);
  Diario::evento(LOG_NOTICE, std::string("Fuera del horario, esperando hasta ") + hasta);
  const bool abierto = Horario::duerme(dormir, ventana.desde(), w->stop_requested, &Vigilancia::aviso_si_toca);
  Contadores::instancia().esperando_horario(-1);
  if (!abierto) return false;
  w->out_of_hours = false;
  return true;
}

void Service_::crea_conexiones() {
  st_wrk* w = st_wrk::instancia();
  Configuracion& config = datos_->config;
  const char* s = datos_->seccion.c_str();
  QOR::qorLog* lg = bitacora();
  int conexiones = config.get_int(s, "CONEXIONES");
  for (int n = 1; n <= conexiones; ++n) {
    const std::string k_rol = "ROLINTERNO_" + std::to_string(n);
    const std::string k_tipo = "TYPESOURCE_" + std::to_string(n);
    bool mcas = config.get(s, ("ROL_" + std::to_string(n)).c_str()) == "MCAS";
    std::string rol = config.get(s, k_rol.c_str());
    std::string tipo = config.get(s, k_tipo.c_str());
    lg->log(0, "rolinicio, tiporol %s,%s, %s, %d\n", k_rol.c_str(), k_tipo.c_str(), tipo.c_str(),
            static_cast<int>(static_cast<unsigned char>(rol.empty() ? '\0' : rol[0])));
    int typesource = config.get_int(s, k_tipo.c_str());
    lg->log(0, "valor tiporol y rol %d, %s \n", typesource, rol.c_str());
    if (rol.empty() || rol[0] != 'G' || (typesource != 0 && typesource != 1)) continue;

    ParConexion par;
    Metricas::Conexion vista;
    try {
      AjustesConexion ajustes = AjustesConexion::lee(config, s, n);
      vista.numero = n;
      for (int i = 0; i < 3; ++i) vista.host[i] = ajustes.ip_host[i];
      vista.puerto = ajustes.puerto_host;
      ajustes.version = datos_->version;
      ajustes.raiz = datos_->raiz;
      crea_conexion(ajustes, mcas, typesource, reactor(), par);
    } catch (const std::bad_alloc&) {
      lg->log(0, "ERROR: badalloc creando la conexion %d\n", n);
      w->stop_requested = true;
      return;
    }
    if (par.writer) conexiones_metricas_.push_back(vista);
    if (par.writer) writers_.push_back(std::move(par.writer));
    if (par.acceptor) acceptors_.push_back(std::move(par.acceptor));
  }
}

void Service_::inicia_metricas() {
  Metricas::Destino destino;
  std::string error;
  const std::string valor = datos_->config.get(datos_->seccion.c_str(), "METRICAS");
  if (!Metricas::lee_destino(valor, destino, error)) {
    bitacora()->log(0, "ERROR: METRICAS=[%s] %s; sin metricas\n", valor.c_str(), error.c_str());
    return;
  }
  if (!destino.activo) return;
  try {
    metricas_.reset(new Metricas::Exposicion(destino, conexiones_metricas_));
  } catch (const std::exception& e) {
    bitacora()->log(0, "ERROR: METRICAS=[%s] no se pudo escuchar: %s; sin metricas\n", valor.c_str(), e.what());
    return;
  }
  Diario::evento(LOG_INFO, "Metricas en http://" + destino.para_escucha() + "/metrics");
}

void Service_::inicia_conexiones() {
  QOR::qorLog* lg = bitacora();
  inicia_tareas(acceptors_, "acceptor", "problemas iniciando escuchas");
  espera_segundo();

  lg->log(10, "iniciando writer size %d ...\n", static_cast<int>(writers_.size()));
  inicia_tareas(writers_, "writer", "problemas iniciando to-host-writer");
  espera_segundo();
  lg->log(10, " ... OK\n");
}
