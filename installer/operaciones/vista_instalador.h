// VistaInstalador - what the installer's operations ask of the window that
// shows them. Each does nothing by default (no window).
#pragma once

#include <QString>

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
