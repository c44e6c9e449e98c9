// ServiceControlSystemd - the service-control interface over systemd: one
// unit "<name>.service" per service in the unit folder, systemctl for every
// change and every question about state.
//
// Verbs (systemctl through Systemctl):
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

#include <string>
#include <vector>

#include "platform/service/configuracion_servicio.h"
#include "platform/service/service_control_comun.h"
#include "platform/service/systemd/systemctl.h"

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

  std::string carpeta() const override { return carpeta_; }

 private:
  using Propiedades = Systemctl::Propiedades;

  std::string ruta(const std::string& nombre) const;
  int valida(const std::string& nombre) const;
  // The name checked and the unit's properties read into `p`;
  // ERR_SC_NO_EXISTE unless the unit is loaded or (o_en_marcha) a process of
  // it still runs.
  int conocida(const std::string& nombre, Propiedades& p, bool o_en_marcha);
  // Reads our unit of `nombre` (ERR_SC_NO_EXISTE when there is none).
  int lee(const std::string& nombre, ConfiguracionServicio& r) const;
  // Checks the program, hands the instance to the unit's account and writes
  // the unit of `r`.
  int escribe(const ConfiguracionServicio& r) const;
  int escribe_texto(const std::string& nombre, const std::string& texto) const;
  int recarga();
  // daemon-reload, then the unit must be loaded (LoadState=loaded); else
  // EINVAL with systemd's LoadState and LoadError.
  int recarga_y_comprueba(const std::string& nombre);
  int habilita(const ConfiguracionServicio& r);
  // Rewrites our unit under the folder lock and reloads (enables or
  // disables it when the start type changed).
  // (A unit does not count failures: nuevas_acciones changes nothing more.)
  int modifica(const std::string& nombre, const Cambio& cambio, bool nuevas_acciones) override;

  std::string carpeta_;
  Systemctl systemctl_;
};

}  // namespace ZEV
