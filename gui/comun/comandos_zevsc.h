// ComandosZevsc - the service commands of the windows as they really run:
// the listing through ListadoServicios (script.sh and output.csv beside the
// program file), the commands on a service through LanzadorServicio (one run
// of the service control tool `zevsc` each), an agent's registration as a
// direct run of its program.
#pragma once

#include <QString>
#include <functional>

#include "gui/comun/comandos_servicio.h"
#include "gui/comun/lanzador_servicio.h"
#include "gui/comun/listado_servicios.h"

class ComandosZevsc : public ComandosServicio {
 public:
  using Trazador = std::function<void(const QString&)>;

  // `ruta_programa`: the running program file (empty: this process's), whose
  // folder holds the listing's files and is searched first for `zevsc`
  // (ubica_zevsc()); `traza` receives the listing's progress lines;
  // `espera_comando_ms`: the longest wait for one command.
  ComandosZevsc(const QString& ruta_programa, Trazador traza,
                int espera_comando_ms = LanzadorServicio::kEsperaMs);

  bool lista(int espera_ms) override;
  QString ruta_listado() const override;
  void borra_listado(bool tambien_resultado) override;
  SalidaPrograma registra(const QString& programa, const QStringList& argumentos) override;
  bool politica_reinicio(const QString& nombre) override;
  bool detener(const QString& nombre) override;
  bool iniciar(const QString& nombre) override;
  bool borrar(const QString& nombre) override;
  bool nombre_visible(const QString& nombre, const QString& alias) override;
  bool descripcion(const QString& nombre, const QString& alias) override;

 private:
  QString carpeta_;
  QString zevsc_;
  ListadoServicios listado_;
  LanzadorServicio lanzador_;
};
