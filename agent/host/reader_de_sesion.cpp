/*
 * Starts one host reader for the session's writer, waits on it and finally stops and deletes it.
 * The waits sleep on aviso_, shared with the reader, and end when the reader's state meets their
 * condition or cortar() sees a stop. reader_ is null before inicia() and again after a failed
 * start or detiene().
 */
#include "agent/host/reader_de_sesion.h"

#include "agent/config/bitacora.h"
#include "agent/config/st_wrk.h"
#include "agent/hilos/aviso.h"
#include "agent/host/enlace_host.h"
#include "agent/host/reader_host_base.h"

bool ReaderDeSesion::inicia(ReaderHostBase* r, int id) {
  QOR::qorLog* lg = bitacora();
  // The id and the wake-up are set before iniciar(): the id goes into the thread's name, and the
  // thread signals through the wake-up once ready.
  r->set_id(id);
  r->set_aviso(&aviso_);
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>seteo reader->id ..\n", nombre_);
  reader_ = r;
  enlace_.reader_iniciado();
  if (r->iniciar() != 0) {
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>fallo iniciar readerhost...\n", nombre_);
    reader_ = nullptr;
    enlace_.reader_detenido();
    delete r;
    if (traza(lg, 300)) lg->log(300, "%s::svc()=>>delete reader...\n", nombre_);
    return false;
  }
  if (traza(lg, 300)) lg->log(300, "%s::svc()=>>iniciar reader  OK...\n", nombre_);
  return true;
}

bool ReaderDeSesion::lista(const ReaderHostBase* r) { return r->inicializado() || r->terminado(); }

bool ReaderDeSesion::cortar() const { return salir_.load() || st_wrk::instancia()->stop_requested.load(); }

void ReaderDeSesion::espera(int ms) {
  // The reader wakes this wait as it becomes ready (or ends), within
  // microseconds of its start.
  const ReaderHostBase* r = reader_;
  aviso_.espera(ms, [this, r] { return lista(r) || cortar(); });
}

void ReaderDeSesion::espera_lista(bool con_intentos) {
  if (!reader_) return;
  if (!con_intentos) {
    espera(1000);
    return;
  }
  // After a stop request espera() no longer sleeps, so the remaining attempts only leave their
  // trace lines.
  for (int intento = 1; intento <= 3 && !lista(reader_); ++intento) {
    espera(300);
    bitacora()->log(10, "%s::svc=>Reader inicializado intento=%d\n", nombre_, intento);
  }
}

void ReaderDeSesion::espera_respuesta(int ms) {
  const ReaderHostBase* r = reader_;
  if (!r) return;
  aviso_.espera(ms, [this, r] { return r->respuesta_recibida() || r->terminado() || cortar(); });
}

void ReaderDeSesion::detiene(const char* texto_detener, const char* texto_delete) {
  QOR::qorLog* lg = bitacora();
  ReaderHostBase* r = reader_;
  if (r) {
    // detener() joins the thread, so the delete below cannot take the object from a running svc().
    r->detener();
    if (texto_detener) lg->log(300, texto_detener, nombre_);
    reader_ = nullptr;
    delete r;
    if (texto_delete) lg->log(300, texto_delete, nombre_);
  }
  enlace_.reader_detenido();
}
