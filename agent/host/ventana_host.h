// VentanaHost - the daily window of a host-side task (FRANJA_n): the window
// itself and the two ways the tasks check it, each with its trace lines.
#pragma once

#include "agent/config/horario.h"

class VentanaHost {
 public:
  // `nombre` is the owning task's name buffer (read at each trace).
  explicit VentanaHost(const char* nombre) : nombre_(nombre) {}

  void carga(const Horario& horario) { horario_ = horario; }
  const Horario& horario() const { return horario_; }
  bool dentro(int segundos) const { return horario_.dentro(segundos); }

  // The record tasks' check: outside the daily window, traces the time and
  // marks the agent out of its window. True when outside.
  bool marca_fuera();
  // The fixed-record tasks' check: reads the time of day into `ahora` and
  // traces it; true (traced too) when it lies outside the window.
  bool mira_fix(int& ahora);

 private:
  const char* nombre_;
  Horario horario_;
};
