/*
 * Replaces the window check and the listener watch of the record watcher for fixed-record
 * connections. The first holds the round until the window opens, the second looks at set intervals
 * and closes a listener without clients. Both run inside the loop of VigiaEscucha::svc and end it
 * through salir_.
 */
#include "agent/host/vigia_escucha_fix.h"

#include "agent/config/bitacora.h"
#include "libqor/util/utilidades.h"

VigiaEscuchaFix::VigiaEscuchaFix(const AjustesConexion& ajustes, QOR::Com_TCP* com)
    : VigiaEscucha("WriterHostFix", ajustes, com, RASGOS_WRITER_FIX) {}

VigiaEscuchaFix::~VigiaEscuchaFix() = default;

void VigiaEscuchaFix::revisa_ventana() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  int ahora = 0;
  if (!hilo_.ventana_.mira_fix(ahora)) return;

  if (traza(lg, 300)) lg->log(300, "%s::svc()=>es writerhost0 valida conectividad ..\n", hilo_.nombre_);
  acceptor_1()->close();
  lg->log(10, "%s::svc()=>fuera del horario\n", hilo_.nombre_);
  w->out_of_hours = true;
  hilo_.enlace_.sin_conexion();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>fuerahorario=1 y conectado=%d ..\n", hilo_.nombre_, hilo_.enlace_.conectado() ? 1 : 0);

  int dormir = hilo_.ventana_.horario().hasta_apertura(ahora);
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>se duerme %d ..\n", hilo_.nombre_, dormir);
  // The flags are tested before each step: 70 seconds are slept as 30, 30 and 10.
  while (dormir > 0) {
    if (w->stop_requested.load() || hilo_.salir_.load()) {
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>salir del writerhost0 ..\n", hilo_.nombre_);
      // Nothing more to do: the watcher ends instead of checking the host.
      hilo_.salir_ = true;
      break;
    }
    hilo_.duerme(dormir < PASO_SUENO_S ? dormir : PASO_SUENO_S, true);
    dormir -= PASO_SUENO_S;
  }
  // Reached after a stop as well as after a full sleep. While the flag is set, a fixed-record
  // reader ends at the next unit it reads.
  w->out_of_hours = false;
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>fuerahorario=0 ..\n", hilo_.nombre_);
}

void VigiaEscuchaFix::vigila() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  EscuchaLocal* escucha = acceptor_1();
  for (;;) {
    // Outside the window the main loop's window check takes over.
    if (!hilo_.ventana_.dentro(segundos_del_dia())) return;
    // A stop or salir cuts the wait short.
    hilo_.duerme(VIGILANCIA_S, true);
    if (escucha->getconectados() < 1 || w->stop_requested.load() || hilo_.salir_.load()) {
      escucha->close();
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>se ejecuto acceptor_1.close 2 ..\n", hilo_.nombre_);
      return;
    }
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>getconectados>0  ..\n", hilo_.nombre_);
  }
}
