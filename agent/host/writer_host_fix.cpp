#include "agent/host/writer_host_fix.h"

#include <cstdio>

#include "agent/config/st_wrk.h"
#include "agent/host/reader_host_fix.h"
#include "agent/log/utilidades.h"
#include "libqor/log/qor_log.h"

namespace {
QOR::qorLog* bitacora() { return st_wrk::instancia()->log; }
bool traza(QOR::qorLog* lg, int nivel) { return lg && lg->nivel >= nivel; }
}  // namespace

WriterHostFix::WriterHostFix(int indice_conexion, short es_mcas, QOR::Com_TCP* com)
    : WriterHostBase("WriterHostFix", indice_conexion, es_mcas, com, RASGOS_WRITER_FIX) {}

WriterHostFix::~WriterHostFix() = default;

int WriterHostFix::segundos_hasta_ventana(int ahora, int desde) {
  return ahora < desde ? desde - ahora : desde - ahora + 86400;
}

ReaderHostBase* WriterHostFix::crea_reader() {
  try {
    return new ReaderHostFix(stream(), seccion_, local_writer(), msg_queue(), this);
  } catch (...) {
    return nullptr;
  }
}

void WriterHostFix::revisa_ventana() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  const int ahora = segundos_del_dia();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>timenow ..%d\n", nombre_, ahora);
  if (ahora >= desde_ && ahora <= hasta_) return;
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>ingreso timenow ..\n", nombre_);
  // A client-mode writer finishes its session as usual.
  Escucha_Local* escucha = acceptor_1();
  if (!escucha) return;

  if (traza(lg, 300)) lg->log(300, "%s::svc()=>es writerhost0 valida conectividad ..\n", nombre_);
  escucha->close();
  if (lg) lg->log(10, "%s::svc()=>fuera del horario\n", nombre_);
  w->out_of_hours = true;
  sin_conexion();
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>fuerahorario=1 y conectado=%d ..\n", nombre_, host_conectado() ? 1 : 0);

  int dormir = segundos_hasta_ventana(ahora, desde_);
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>se duerme %d ..\n", nombre_, dormir);
  while (dormir > 0) {
    if (w->stop_requested.load() || salir_.load()) {
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>salir del writerhost0 ..\n", nombre_);
      // Nothing more to do: the writer ends instead of checking the host.
      salir_ = true;
      break;
    }
    duerme(dormir < PASO_SUENO_S ? dormir : PASO_SUENO_S, true);
    dormir -= PASO_SUENO_S;
  }
  w->out_of_hours = false;
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>fuerahorario=0 ..\n", nombre_);
}

void WriterHostFix::vigila() {
  QOR::qorLog* lg = bitacora();
  st_wrk* w = st_wrk::instancia();
  Escucha_Local* escucha = acceptor_1();
  for (;;) {
    // Outside the window the main loop's window check takes over.
    const int ahora = segundos_del_dia();
    if (ahora < desde_ || ahora > hasta_) return;
    // A stop or salir cuts the wait short.
    duerme(VIGILANCIA_S, true);
    if (escucha->getconectados() < 1 || w->stop_requested.load() || salir_.load()) {
      escucha->close();
      if (traza(lg, 300)) lg->log(300, "%s::svc()=>>se ejecuto acceptor_1.close 2 ..\n", nombre_);
      return;
    }
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>getconectados>0  ..\n", nombre_);
  }
}

void WriterHostFix::antes_de_enviar() {
  std::printf("antes timeout \n");
  std::printf("vlog desde el cfgs %d  \n", st_wrk::instancia()->config.get_int(seccion_, "TIMEOUT"));
}
