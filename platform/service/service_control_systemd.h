// ServiceControlSystemd - the service-control interface over systemd: one
// unit "<name>.service" per service in the unit folder, systemctl for every
// change and every question about state.
//
// Verbs (systemctl is run with an argument list, bounded in time, its exit
// status read; a failure sets the service error number and text):
//   crear            program checked (InstanciaSegura), instance handed to
//                    the account, unit written atomically, daemon-reload,
//                    LoadState checked (a unit that does not load is removed
//                    again), enable (type 2)
//   borrar           disable, unit removed, daemon-reload (a running unit
//                    stays until it stops: "marked for deletion")
//   cambiar_inicio   unit rewritten, daemon-reload, enable (2) / disable (3, 4)
//   iniciar          reset-failed, start (waits for READY=1)
//   detener          stop
//   consultar, leer, listar, interrogar   show -p ...
//   nombre visible, descripción, acciones de fallo: unit rewritten, daemon-reload,
//                    LoadState checked (the previous unit is put back when the
//                    new one does not load)
// Only units this layer wrote (with their [X-Zevscm] section) are changed or
// listed; a name that systemd already knows otherwise cannot be created.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/service/ejecucion.h"
#include "platform/service/service_control_comun.h"
#include "platform/service/registro_servicios.h"

namespace ZEV {

class ServiceControlSystemd : public ServiceControlComun {
 public:
  ServiceControlSystemd(const std::string& carpeta_unidades, const std::string& systemctl);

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

  void fija_fuente_estado(FuenteEstado fuente) override;

  std::string carpeta() const override { return carpeta_; }

  // Properties of one unit as `systemctl show` prints them.
  using Propiedades = std::map<std::string, std::string>;
  // The state systemd reports, in the service manager's terms.
  static EstadoActual estado_de(const Propiedades& p);
  static int tipo_inicio_de(const Propiedades& p);

 private:
  NucleoDispatcher& dispatcher() override;
  // Runs systemctl with `args`; 0 on exit status 0, else -1 with the error
  // (exit status 5, unit not loaded: ERR_SC_NO_EXISTE; time-out:
  // ERR_SC_TIMEOUT; other: `error_sc` with systemctl's own words).
  int systemctl(const std::vector<std::string>& args, int limite_ms, int error_sc);
  int muestra(const std::vector<std::string>& nombres, std::vector<Propiedades>& props);
  int muestra(const std::string& nombre, Propiedades& p);
  std::string ruta(const std::string& nombre) const;
  int valida(const std::string& nombre) const;
  // Reads our unit of `nombre` (ERR_SC_NO_EXISTE when there is none).
  int lee(const std::string& nombre, RegistroServicio& r) const;
  // Checks the program, hands the instance to the unit's account and writes
  // the unit of `r`.
  int escribe(const RegistroServicio& r) const;
  int escribe_texto(const std::string& nombre, const std::string& texto) const;
  int recarga();
  // daemon-reload, then the unit must be loaded (LoadState=loaded); else
  // EINVAL with systemd's LoadState and LoadError.
  int recarga_y_comprueba(const std::string& nombre);
  int habilita(const RegistroServicio& r);
  // Rewrites our unit under the folder lock and reloads (enables or
  // disables it when the start type changed).
  int modifica(const std::string& nombre, const Cambio& cambio) override;

  std::string carpeta_;
  std::string systemctl_;
};

}  // namespace ZEV
