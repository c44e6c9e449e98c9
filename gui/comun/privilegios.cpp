/*
 * Asks the system on each call, so dropped privileges show.
 */
#include "gui/comun/privilegios.h"

#include <unistd.h>

bool es_administrador() { return ::geteuid() == 0; }
