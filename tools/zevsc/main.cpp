// zevsc: the service control tool (and, as "zevsc __host NAME", the service host).
#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "platform/service/embebido/host_servicio.h"
#include "platform/service/embebido/protocolo_host.h"
#include "platform/service/embebido/registro_servicios.h"
#include "platform/service/service_control.h"
#include "tools/zevsc/comandos_zevsc.h"

int main(int argc, char* argv[]) {
  // Host mode needs exactly one name after the mode word; with any other count, that word reaches
  // ejecuta as an ordinary args[0].
  if (argc == 3 && std::string(argv[1]) == ZEV::kModoHost) {
    ZEV::HostServicio host(ZEV::RegistroServicios::carpeta_por_defecto(), argv[2]);
    return host.ejecutar();
  }
  std::vector<std::string> args(argv + 1, argv + argc);
  // Declared before comandos, which is built from *sc, so the control object is destroyed after
  // it.
  std::unique_ptr<ZEV::ServiceControl> sc = ZEV::crea_service_control();
  ComandosZevsc comandos(*sc, std::cout, std::cerr);
  return comandos.ejecuta(args);
}
