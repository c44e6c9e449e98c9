/*
 * Any compression result other than 0 reads as "ERROR", whatever its value.
 */
#include "libqor/codec/compresion_i.h"

const char* Compresion_i::texto_error(int rc) const { return rc == 0 ? "OK" : "ERROR"; }
