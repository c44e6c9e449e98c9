// Where the windows find the programs they start.
#pragma once

#include <QString>

// The service control tool: `zevsc` in `carpeta_programa` (the running
// program's folder) when it is there and executable, else the one found on
// PATH; empty when there is none.
QString ubica_zevsc(const QString& carpeta_programa);

// `texto` between single quotes for a POSIX shell: every character stands
// for itself, whatever the text holds.
QString cita_sh(const QString& texto);
