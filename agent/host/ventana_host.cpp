/*
 * Compares the time of day with the daily window, in one form that marks the whole process and one
 * that only reports.
 */
#include "agent/host/ventana_host.h"

#include "agent/config/bitacora.h"
#include "libqor/util/utilidades.h"

bool VentanaHost::marca_fuera() {
  QOR::qorLog* lg = bitacora();
  const int ahora = Horario::ahora_por_segundo();
  // Inside the window out_of_hours is left as it was; nothing here clears it.
  if (horario_.dentro(ahora)) return false;
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>timenow ..%d\n", nombre_, ahora);
  lg->log(10, "%s::svc()=>fuera del horario\n", nombre_);
  st_wrk::instancia()->out_of_hours = true;
  return true;
}

bool VentanaHost::mira_fix(int& ahora) {
  QOR::qorLog* lg = bitacora();
  // Filled before the test, so the caller can work out the time to the opening from it.
  ahora = segundos_del_dia();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>timenow ..%d\n", nombre_, ahora);
  if (horario_.dentro(ahora)) return false;
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>ingreso timenow ..\n", nombre_);
  return true;
}
