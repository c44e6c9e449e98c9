// WriterHost - the session writer of an ordinary (record) connection: a
// WriterSesion run with EstrategiaRegistro (estrategia_registro.h).
#pragma once

#include "agent/host/estrategia_registro.h"
#include "agent/host/writer_sesion.h"

using WriterHost = WriterCon<EstrategiaRegistro>;
