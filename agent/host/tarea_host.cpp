/*
 * Hands this object to hilo_ as the thread's body, together with fin_hilo.
 */
#include "agent/host/tarea_host.h"

TareaHost::TareaHost(const char* clase, const AjustesConexion& ajustes, QOR::Com_TCP* com,
                     const RasgosWriter& rasgos, FinHilo& fin_hilo)
    : hilo_(*this, clase, ajustes, com, rasgos, &fin_hilo) {}

TareaHost::~TareaHost() = default;
