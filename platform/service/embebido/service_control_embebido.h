// ServiceControlEmbebido - the embedded service manager's controller: the
// registry folder (RegistroServicios) and the service host (HostServicio,
// started detached by iniciar). The program's side is DispatcherServicio.
#pragma once

#include <set>
#include <string>

#include "platform/service/embebido/registro_servicios.h"
#include "platform/service/service_control_comun.h"

namespace ZEV {

class ServiceControlEmbebido : public ServiceControlComun {
 public:
  explicit ServiceControlEmbebido(const std::string& carpeta);

  int crear(const std::string& nombre, const std::string& nombre_visible,
            const std::string& linea_comando, int tipo_inicio, int control_errores,
            const std::vector<std::string>& dependencias, const std::string& cuenta) override;
  int borrar(const std::string& nombre) override;
  int iniciar(const std::string& nombre, int timeout_ms) override;
  int detener(const std::string& nombre, int timeout_ms) override;
  int consultar(const std::string& nombre, EstadoActual& estado) override;
  int interrogar(const std::string& nombre) override;
  int leer(const std::string& nombre, InfoServicio& info) override;
  int listar(const std::string& patron, std::vector<InfoServicio>& lista) override;

  std::string carpeta() const override { return reg_.carpeta(); }

  // The service host program: ZEVSCM_HOST (a test hook), else "zevsc" next
  // to the running program, else the package's /usr/bin/zevsc. Empty when
  // none exists.
  static std::string programa_host();

 private:
  // Under the registry lock; a service marked for deletion is not changed.
  int modifica(const std::string& nombre, const Cambio& cambio, bool nuevas_acciones) override;
  int inicia(const std::string& nombre, int timeout_ms, std::set<std::string>& en_curso);
  int lanza_host(const RegistroServicio& r, int& host_pid);
  // Waits for running; desde_detenido: the record still shows the previous
  // stop until the host relaunches the service.
  int espera_inicio(const std::string& nombre, int timeout_ms, bool desde_detenido);

  RegistroServicios reg_;
};

}  // namespace ZEV
