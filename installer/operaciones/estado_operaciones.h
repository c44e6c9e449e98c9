// EstadoOperaciones - what the installer's operations share: the listed
// instances, the one an operation works on (found again by its Nombre in
// every new listing), the lock that lets one operation run at a time, the
// end of the program, and the window's faces every operation reports
// through: the dialogs, the view and the trace.
#pragma once

#include <QString>
#include <functional>

#include "gui/comun/dialogos.h"
#include "installer/operaciones/lista_instancias.h"
#include "installer/operaciones/vista_instalador.h"

class EstadoOperaciones {
 public:
  using Trazador = std::function<void(const QString&)>;

  EstadoOperaciones(Dialogos& dialogos, VistaInstalador& vista, Trazador traza);

  void traza(const QString& texto) const;
  // Shown as an error and traced.
  void error(const QString& texto);
  // The question "Confirmación"; true for Yes.
  bool confirma(const QString& texto);
  Dialogos& dialogos() { return dialogos_; }
  VistaInstalador& vista() { return vista_; }
  // A pause in which the window keeps handling its events (and refuses to
  // close).
  static void espera(int ms);

  // The lock: taken on the instance `nombre` (empty: none), which becomes the
  // selected one; released with the window told each time.
  bool ocupado() const { return ocupado_; }
  void bloquea(const QString& nombre);
  void desbloquea();
  // The selected instance's row when the lock was taken (-1: none).
  int fila_original() const { return fila_original_; }
  // Outside any operation (the start-up): unlocked, the window not told.
  void libera() { ocupado_ = false; }

  ListaInstancias& lista() { return lista_; }
  const ListaInstancias& lista() const { return lista_; }
  const QString& seleccionado() const { return seleccionado_; }
  void selecciona(const QString& nombre) { seleccionado_ = nombre; }
  // The selected instance's row in the latest listing, or -1.
  int fila_seleccionada() const { return lista_.fila_de(seleccionado_); }
  // A cell of the selected instance's row; empty when it is not listed.
  QString dato(int columna) const;

  // The program has been told to end (al_terminar called), or must end.
  bool terminado() const { return terminado_; }
  void termina(int codigo);
  void marca_terminado() { terminado_ = true; }
  // Called once when the program must end, with its exit code.
  std::function<void(int)> al_terminar;

 private:
  Dialogos& dialogos_;
  VistaInstalador& vista_;
  Trazador traza_;
  ListaInstancias lista_;
  QString seleccionado_;
  int fila_original_ = -1;
  bool ocupado_ = false;
  bool terminado_ = false;
};
