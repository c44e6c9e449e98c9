// WriterHostFix - the session writer of a fixed-record (FIX) connection: a
// WriterSesion run with EstrategiaFix (estrategia_fix.h).
#pragma once

#include "agent/host/estrategia_fix.h"
#include "agent/host/writer_sesion.h"

using WriterHostFix = WriterCon<EstrategiaFix>;
