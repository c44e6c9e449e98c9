// Process::ejecuta / Process::procesa_opciones - the agent's command line:
// service registration and control, the service run and the console run.
#include <ace/Get_Opt.h>
#include <ace/Log_Msg.h>
#include <ace/OS_NS_errno.h>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "agent/observa/diario.h"
#include "agent/service/process.h"
#include "agent/service/service.h"
#include "libqor/log/qor_log.h"
#include "libqor/service/control_consola.h"
#include "libqor/service/control_servicio.h"

namespace {

constexpr const char* kUso =
    "Uso: %s nameservice  -in -r -s -k -tn -d\n"
    " Donde:\n"
    "  -i: Instalar este programa como un servicio NT, especificando opcion de startup\n"
    "      1: System Start\n"
    "      2: Auto Start (Default)\n"
    "      3: Demand Start\n"
    "      4: Disabled\n"
    "  -r: Quitar este programa del Service Control Manager\n"
    "  -s: Iniciar servicio\n"
    "  -k: Detener servicio\n"
    "  -t: Especificar opcion de startup para el servicio ya instalado\n"
    "      1: System Start\n"
    "      2: Auto Start\n"
    "      3: Demand Start\n"
    "      4: Disabled\n"
    "  -d: Debug; correr en modo consola\n";

// Exit status after the usage text.
constexpr int kSalidaUso = 1;
// How long -s and -k wait for the service to reach its state.
constexpr int kEsperaServicioMs = 30000;

void uso(const std::string& programa) { ACE_DEBUG((LM_INFO, kUso, programa.c_str())); }

// "<word>: <text of the service layer's last error>".
int falla_servicio(const char* palabra) {
  ACE_ERROR((LM_ERROR, "%s: %s\n", palabra, QOR::ControlServicio::texto_error().c_str()));
  return -1;
}

// "<word>: <system text of errno>".
int falla_sistema(const char* palabra) {
  ACE_ERROR((LM_ERROR, "%p\n", palabra));
  return -1;
}

// Full path of the running program, in double quotes, without arguments.
std::string ruta_programa() {
  char buf[4096];
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  if (n <= 0) return std::string();
  buf[n] = '\0';
  return "\"" + std::string(buf) + "\"";
}

// The names of the double-NUL dependency list.
std::vector<std::string> lista_dependencias(const char* dependencias, size_t capacidad) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < capacidad && dependencias[i] != '\0') {
    std::string nombre(dependencias + i);
    i += nombre.size() + 1;
    out.push_back(nombre);
  }
  return out;
}

// The field an option letter stands for in `tabla`; null for any other letter.
template <class Campo, size_t N>
Campo de_opcion(const std::pair<int, Campo> (&tabla)[N], int opcion) {
  for (const auto& e : tabla)
    if (e.first == opcion) return e.second;
  return nullptr;
}

}  // namespace

int Process::procesa_opciones(int argc, char* argv[]) {
  // Options that only set a flag, and options that only take a number.
  static const std::pair<int, bool Process::*> kMarcas[] = {
      {'r', &Process::remove}, {'s', &Process::start}, {'k', &Process::stop}, {'d', &Process::console}};
  static const std::pair<int, int Process::*> kNumeros[] = {{'p', &Process::puerto},
                                                            {'n', &Process::id},
                                                            {'o', &Process::orden},
                                                            {'H', &Process::handler_remoto},
                                                            {'e', &Process::inicio}};
  ACE_Get_Opt get_opt(argc, argv, "e:i:rskt:dp:n:o:c:H:", 1, 0, ACE_Get_Opt::PERMUTE_ARGS);
  for (int c; (c = get_opt()) != EOF;) {
    if (bool Process::*marca = de_opcion(kMarcas, c)) {
      this->*marca = true;
      continue;
    }
    if (int Process::*numero = de_opcion(kNumeros, c)) {
      this->*numero = std::atoi(get_opt.opt_arg());
      continue;
    }
    switch (c) {
      case 'i':
      case 't':
        (c == 'i' ? install : set_startup) = true;
        start_type = std::atoi(get_opt.opt_arg());
        if (start_type <= 0) return kSalidaUso;
        break;
      case 'c':
        break;
      default:
        // '-i' as the last argument, without its value: start type 2. Any
        // other missing value or unknown option: usage.
        if (get_opt.opt_opt() == 'i') {
          install = true;
          start_type = 2;
          break;
        }
        return kSalidaUso;
    }
  }
  return 0;
}

int Process::ejecuta(int argc, char* argv[], const char* service_name_, const char* config_file,
                     const char* section, const char* build_date_, const char* build_time_) {
  build_date = build_date_ ? build_date_ : "";
  build_time = build_time_ ? build_time_ : "";
  service_name = service_name_ ? service_name_ : "ZEVKOR";
  if (program_name.empty() && argc > 0) program_name = argv[0];

  Service_* servicio = SERVICE::instance();
  servicio->name(service_name.c_str(), service_name.c_str());
  servicio->fija_arranque(datos);

  if (procesa_opciones(argc, argv) != 0) {
    uso(program_name);
    return kSalidaUso;
  }
  // The registration and control commands act on the service of that name;
  // a run never builds the controller.
  auto control = [this] { return QOR::ControlServicio(service_name, service_name, kEsperaServicioMs); };

  if (install && !remove) {
    if (inicializa(config_file, section, true) != 0) return falla_sistema("Cargando Configuracion");
    std::fprintf(stderr, "  inicializo...%s\n", program_name.c_str());
    std::string deps = datos.config.get(section, "DEPENDENCIAS");
    std::memset(dependencias, 0, sizeof dependencias);
    if (deps != "0") {
      std::strncpy(dependencias, deps.c_str(), sizeof dependencias - 1);
      for (char& ch : dependencias)
        if (ch == ',') ch = '\0';
    }
    std::fprintf(stderr, "  va al insert...\n");
    if (control().insert(start_type, ZEV::ERRORES_IGNORAR, ruta_programa(),
                         lista_dependencias(dependencias, sizeof dependencias)) != 0)
      return falla_servicio("insert");
    return 0;
  }
  if (remove && !install) {
    if (control().remove() != 0) return falla_servicio("remove");
    return 0;
  }

  if (start) {
    if (stop) {
      uso(program_name);
      return kSalidaUso;
    }
    if (!console) {
      if (control().start_svc() != 0) return falla_servicio("start");
      return 0;
    }
  } else if (stop) {
    if (control().stop_svc() != 0) return falla_servicio("stop");
    return 0;
  }

  if (set_startup) {
    if (control().startup(start_type) != 0) return falla_servicio("set startup");
    return 0;
  }

  // Events of the agent's own go to the journal only in a service run under
  // systemd; the log's error lines go there too.
  Diario::activa(console);
  if (Diario::activo()) QOR::qorLog::set_eco_nivel0(&Diario::linea_nivel0);
  if (inicializa(config_file, section, false) != 0) return falla_sistema("Cargando Configuracion");

  if (console) return ejecuta_consola(section);
  return ejecuta_servicio();
}

int Process::ejecuta_consola(const char* section) {
  Service_* servicio = SERVICE::instance();
  // Console control events end the main task like a service stop.
  QOR::ControlConsola control([servicio](int codigo) { servicio->handle_control(codigo); });

  std::fprintf(stdout, "Servicio [%s] id [%d] port [%d] orden [%d]\n", section, id, puerto, orden);
  std::fflush(stdout);

  datos.config.set_log(bitacora());
  datos.config.crea_seccion("GENERAL");
  const std::string v_id = std::to_string(id), v_puerto = std::to_string(puerto),
                    v_orden = std::to_string(orden), v_handler = std::to_string(handler_remoto),
                    v_inicio = std::to_string(inicio);
  datos.config.set("GENERAL", "ID", v_id.c_str());
  std::fprintf(stderr, "GENERAL=>PUERTO=[%s]\n", v_puerto.c_str());
  datos.config.set("GENERAL", "PUERTO", v_puerto.c_str());
  std::fprintf(stderr, "GENERAL=>ORDEN=[%s]\n", v_orden.c_str());
  datos.config.set("GENERAL", "ORDEN", v_orden.c_str());
  std::fprintf(stderr, "GENERAL=>HANDLE=[%s]\n", v_handler.c_str());
  datos.config.set("GENERAL", "HANDLERREMOTO", v_handler.c_str());
  datos.config.set("GENERAL", "INICIO", v_inicio.c_str());
  datos.config.set_log(nullptr);

  servicio->svc();
  return 0;
}

int Process::ejecuta_servicio() {
  // How a service run starts and stops: service_parada.cpp.
  if (SERVICE::instance()->corre_bajo_dispatcher() != 0) {
    falla_servicio("No es posible iniciar el servicio");
    bitacora()->log(0, "No es posible iniciar el servicio\n");
  }
  return 0;
}
