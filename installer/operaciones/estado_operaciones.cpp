/*
 * Keeps the selection, the lock and the end flag that the operations share, and passes their
 * changes on to the window. State is set before the view or the callback is called, so code
 * reached from there already sees the new values.
 */
#include "installer/operaciones/estado_operaciones.h"

#include <QEventLoop>
#include <QTimer>

EstadoOperaciones::EstadoOperaciones(Dialogos& dialogos, VistaInstalador& vista, Trazador traza)
    : dialogos_(dialogos), vista_(vista), traza_(std::move(traza)) {}

void EstadoOperaciones::traza(const QString& texto) const {
  if (traza_) traza_(texto);
}

void EstadoOperaciones::error(const QString& texto) {
  dialogos_.mensaje(texto, Dialogos::Icono::Error);
  traza(texto);
}

bool EstadoOperaciones::confirma(const QString& texto) {
  return dialogos_.pregunta(QStringLiteral("Confirmación"), texto);
}

// Runs a nested event loop, so other handlers can run before it returns; callers must test
// terminado() again afterwards.
void EstadoOperaciones::espera(int ms) {
  QEventLoop bucle;
  QTimer::singleShot(ms, &bucle, &QEventLoop::quit);
  bucle.exec();
}

void EstadoOperaciones::bloquea(const QString& nombre) {
  ocupado_ = true;
  seleccionado_ = nombre;
  // An empty name is not searched, since it would match a row whose Nombre cell is empty.
  fila_original_ = nombre.isEmpty() ? -1 : lista_.fila_de(nombre);
  vista_.bloqueo(true);
  traza(QStringLiteral("Bloqueado."));
}

void EstadoOperaciones::desbloquea() {
  ocupado_ = false;
  vista_.bloqueo(false);
  traza(QStringLiteral("Desbloqueado."));
}

QString EstadoOperaciones::dato(int columna) const {
  const int f = fila_seleccionada();
  return f < 0 ? QString() : lista_.celda(f, columna);
}

void EstadoOperaciones::termina(int codigo) {
  terminado_ = true;
  if (al_terminar) al_terminar(codigo);
}
