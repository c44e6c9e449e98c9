// OperacionesInstalador - the installer's work without a window, on plain
// values: the operations the window offers, each composed of the roles it
// needs: the shared state and lock (EstadoOperaciones), the listing
// (ListadoInstancias), the instance's folders and files (CarpetasInstancia),
// the registration (RegistroServicio), the editor's run
// (LanzamientoEditor), stop and start with their bounded waits
// (ControlServicio), removal (RemocionInstancia) and rename
// (RenombreInstancia). The window TFMInstalarKOR binds its widgets to these
// operations and shows the state they report through VistaInstalador; tests
// drive this class alone.
//
// One operation runs at a time: each locks (ocupado()) and unlocks on every
// way out. Every question, message and folder choice goes through Dialogos,
// every service command through ComandosServicio, the editor through
// ProgramaEditor; every step is traced through the given function.
#pragma once

#include <QString>
#include <functional>

#include "gui/comun/comandos_servicio.h"
#include "gui/comun/dialogos.h"
#include "gui/comun/privilegios.h"
#include "installer/operaciones/carpetas_instancia.h"
#include "installer/operaciones/control_servicio.h"
#include "installer/operaciones/estado_operaciones.h"
#include "installer/operaciones/lanzamiento_editor.h"
#include "installer/operaciones/lista_instancias.h"
#include "installer/operaciones/listado_instancias.h"
#include "installer/operaciones/programa_editor.h"
#include "installer/operaciones/registro_servicio.h"
#include "installer/operaciones/remocion_instancia.h"
#include "installer/operaciones/renombre_instancia.h"
#include "installer/operaciones/vista_instalador.h"

class OperacionesInstalador {
 public:
  using Trazador = std::function<void(const QString&)>;

  struct Opciones {
    // The program file: the listing's files go to its folder, its version
    // resource gives the installer's version.
    QString ruta_programa;
    VerificaPrivilegios privilegios;  // null: es_administrador()
    int pausa_servicio_ms = 3000;     // between the listings of a wait, and the pauses of a removal
    int limite_espera_ms = 60000;     // longest wait for a stop or a start
    // The installer's source folder (the distribution); empty: the current folder.
    QString origen;
  };

  OperacionesInstalador(Opciones opciones, Dialogos& dialogos, ComandosServicio& comandos, ProgramaEditor& editor,
                        VistaInstalador& vista, Trazador traza);

  // The version text, the privilege check and the source folder, traced.
  // False when the program must end (no privileges; the message shown).
  bool arranca();
  // The listing (CargarGrilla). With no instance outside an operation it
  // offers a new one. False when the program ends.
  bool listar() { return listado_.lista(); }

  // The operations; `nombre` is the Nombre of the window's current row
  // (empty: none). Each is ignored while another one runs.
  void nuevo();
  void detener(const QString& nombre);
  void activar(const QString& nombre);
  void remover(const QString& nombre);
  void configurar(const QString& nombre);
  // The double-click on a row and "Actualizar".
  void actualizar(const QString& nombre);
  void cambiar_alias(const QString& nombre);
  // A click on the title: after five, the listing keeps its files.
  void clic_titulo() { listado_.clic_titulo(); }

  const ListaInstancias& lista() const { return estado_.lista(); }
  bool ocupado() const { return estado_.ocupado(); }
  // The program has been told to end (al_terminar was called).
  bool terminado() const { return estado_.terminado(); }
  const QString& version_texto() const { return texto_version_; }
  const QString& carpeta_origen() const { return origen_; }
  // Called once when the program must end, with its exit code.
  std::function<void(int)>& al_terminar = estado_.al_terminar;

 private:
  // Update (`nueva` false) or installation of the selected instance.
  void actualiza_seleccionada(bool nueva);
  // The installation core; 0 on success, 1 on failure.
  int instala_seleccionada(bool nueva);
  int configura(const QString& bin) { return editor_.configura(bin, origen_, version_); }

  Opciones op_;
  EstadoOperaciones estado_;
  ListadoInstancias listado_;
  CarpetasInstancia carpetas_;
  RegistroServicio registro_;
  LanzamientoEditor editor_;
  ControlServicio control_;
  RemocionInstancia remocion_;
  RenombreInstancia renombre_;
  QString origen_;
  QString texto_version_;
  QString version_;
};
