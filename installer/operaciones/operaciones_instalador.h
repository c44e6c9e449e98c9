// OperacionesInstalador - the installer's work without a window, on plain
// values: the listing of the installed instances (ListaInstancias), a new
// instance, the installation core (also the update of an existing one) with
// the registration and the editor's run, and the operations on a listed
// instance: stop and start with their bounded waits, remove, configure,
// update and rename. The window TFMInstalarKOR binds its widgets to these
// and shows the state they report through VistaInstalador; tests drive this
// class alone.
//
// One operation runs at a time: each locks (ocupado()) and unlocks on every
// way out. Every question, message and folder choice goes through Dialogos;
// every step is traced through the given function. Service commands run
// `zevsc` directly and are waited for; the waits for a stop or a start list
// the instances again every pausa_servicio_ms and find the instance again by
// its Nombre, until limite_espera_ms has passed (then the operation counts
// as failed).
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

#include "gui/comun/dialogos.h"
#include "gui/comun/privilegios.h"
#include "installer/operaciones/lista_instancias.h"

class LanzadorServicio;

// What the operations ask of the window that shows them. Each does nothing
// by default (no window).
class VistaInstalador {
 public:
  virtual ~VistaInstalador() = default;
  // Locked: "Nuevo" disabled; unlocked: enabled and the window focused.
  virtual void bloqueo(bool bloqueada) {}
  // The stay-on-top style.
  virtual void encima(bool si) {}
  // Hidden while the editor runs.
  virtual void oculta(bool si) {}
  // The splash shown while the listing runs.
  virtual void listando(bool si) {}
  // The list of instances changed: show it again.
  virtual void instancias_cambiadas() {}
  // Makes the instance `nombre` the current row.
  virtual void selecciona(const QString& nombre) {}
  // Lets the window repaint now.
  virtual void repinta() {}
};

class OperacionesInstalador {
 public:
  using Trazador = std::function<void(const QString&)>;

  struct Opciones {
    // The program file: script.sh and output.csv go to its folder, its
    // version resource gives the installer's version.
    QString ruta_programa;
    VerificaPrivilegios privilegios;  // null: es_administrador()
    int pausa_servicio_ms = 3000;     // between the listings of a wait, and the pauses of a removal
    int limite_espera_ms = 60000;     // longest wait for a stop or a start
    // The installer's source folder (the distribution); empty: the current folder.
    QString origen;
  };

  OperacionesInstalador(Opciones opciones, Dialogos& dialogos, VistaInstalador& vista, Trazador traza);
  ~OperacionesInstalador();

  // The version text, the privilege check and the source folder, traced.
  // False when the program must end (no privileges; the message shown).
  bool arranca();
  // The listing (CargarGrilla). With no instance outside an operation it
  // offers a new one. False when the program ends.
  bool listar();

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
  void clic_titulo() { ++clicks_titulo_; }

  const ListaInstancias& lista() const { return lista_; }
  bool ocupado() const { return ocupado_; }
  // The program has been told to end (al_terminar was called).
  bool terminado() const { return terminado_; }
  const QString& version_texto() const { return texto_version_; }
  const QString& carpeta_origen() const { return origen_; }
  // Called once when the program must end, with its exit code.
  std::function<void(int)> al_terminar;

 private:
  void traza(const QString& texto);
  void error(const QString& texto);  // shown and traced
  bool confirma(const QString& texto);
  void bloquea(const QString& nombre);
  void desbloquea();
  void termina(int codigo);
  void espera(int ms);

  int fila_seleccionada() const { return lista_.fila_de(seleccionado_); }
  QString dato(int columna) const;

  // Installer stop, start and restart policy of the selected instance.
  bool detener_servicio();
  bool iniciar_servicio(bool esperar_carga);
  void politica_reinicio();

  // Update or installation of the selected instance.
  void actualiza_seleccionada();
  // The installation core; 0 on success, 1 on failure.
  int instala_seleccionada();
  // Chooses the editor for `bin` and runs it with the window hidden.
  int configura(const QString& bin);
  // Version check, the editor's run and the new listing; 0 on success.
  int ejecuta_configurador(const QString& editor, const QString& bin);
  int registra_servicio(const QString& programa, const QStringList& argumentos, const QString& salida);
  void remueve_directorios(const QString& linea);
  void renombra();

  Opciones op_;
  Dialogos& dialogos_;
  VistaInstalador& vista_;
  Trazador traza_;
  ListaInstancias lista_;
  std::unique_ptr<LanzadorServicio> lanzador_;
  QString carpeta_programa_;
  QString zevsc_;
  QString origen_;
  QString texto_version_;
  QString version_;
  QString seleccionado_;  // Nombre of the instance an operation works on
  int fila_original_ = -1;
  bool ocupado_ = false;
  bool nuevo_ = false;
  bool terminado_ = false;
  int clicks_titulo_ = 0;
};
