/*
 * Asks for a new description and applies it in three places: the service's display name, its
 * description and the list row. The lock is taken first and released on the single way out,
 * whether or not a row is selected or the text changed. Failures of the service calls go through
 * aplica, which warns and lets the run continue.
 */
#include "installer/operaciones/renombre_instancia.h"

#include "gui/comun/lanzador_servicio.h"

RenombreInstancia::RenombreInstancia(EstadoOperaciones& estado, ComandosServicio& comandos)
    : estado_(estado), comandos_(comandos) {}

void RenombreInstancia::renombra() {
  estado_.bloquea(estado_.seleccionado());
  estado_.traza(QStringLiteral("### INICIO: Cambio de alias ") + QString::number(estado_.fila_seleccionada()));
  const int f = estado_.fila_seleccionada();
  if (f >= 0) {
    const QString nombre = estado_.seleccionado();
    const QString alias = estado_.lista().celda(f, ListaInstancias::kAlias);
    // Starts as the current alias, so the dialog opens with it and an untouched text counts as no
    // change.
    QString texto = alias;
    if (estado_.dialogos().entrada(QStringLiteral("Descripción"),
                                   QStringLiteral("Ingrese una descripción del servicio"), texto))
      estado_.traza(QStringLiteral("Nueva descripción => ") + texto);
    // The comparison decides, not the dialog's answer.
    if (texto != alias) {
      aplica(comandos_.nombre_visible(nombre, texto), QStringLiteral("el DisplayName"), texto);
      aplica(comandos_.descripcion(nombre, texto), QStringLiteral("la descripción"), texto);
      // The service gets the text as typed, while the list shows what limpia_alias makes of it,
      // even if a service call failed.
      estado_.lista().pon_celda(f, ListaInstancias::kAlias, LanzadorServicio::limpia_alias(texto));
      estado_.vista().instancias_cambiadas();
    } else {
      estado_.traza(QStringLiteral("No hubo cambio de alias "));
    }
  }
  estado_.desbloquea();
  estado_.traza(QStringLiteral("### FIN: Cambio de alias "));
}

void RenombreInstancia::aplica(bool hecho, const QString& que, const QString& alias) {
  if (hecho) return;
  estado_.dialogos().mensaje(QStringLiteral("Atención: no pudo actualizarse ") + que + QStringLiteral(" =>") + alias,
                             Dialogos::Icono::Advertencia);
  estado_.traza(QStringLiteral("ERROR actualizando ") + que + QStringLiteral(" =>") + alias);
}
