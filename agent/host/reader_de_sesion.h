// ReaderDeSesion - the host reader of a session as its writer holds it: the
// start on the session's socket, the waits for the reader to be ready and
// for the host's reply to the presentation, and the stop. Used on the
// writer's own thread only.
#pragma once

#include <atomic>

class Aviso;
class EnlaceHost;
class ReaderHostBase;

class ReaderDeSesion {
 public:
  // `nombre` is the writer's name buffer (its traces); `aviso` the writer's
  // wake-up, which the reader gives as its state changes; a wait ends early
  // once `salir` is set or the agent is asked to stop.
  ReaderDeSesion(const char* nombre, EnlaceHost& enlace, Aviso& aviso, const std::atomic<bool>& salir)
      : nombre_(nombre), enlace_(enlace), aviso_(aviso), salir_(salir) {}
  ReaderDeSesion(const ReaderDeSesion&) = delete;
  ReaderDeSesion& operator=(const ReaderDeSesion&) = delete;

  // A reader is running.
  bool activo() const { return reader_ != nullptr; }
  // Starts `r` (owned from here on) for local connection `id`: true when it
  // runs; false when it could not start (it is then deleted).
  bool inicia(ReaderHostBase* r, int id);
  // Waits until the reader has read its settings (or ended): in up to three
  // traced 300-ms attempts (`con_intentos`) or one silent wait of a second
  // at most; both end as soon as it is ready.
  void espera_lista(bool con_intentos);
  // Waits up to `ms` for the host's reply to the presentation; ends at once
  // when the reader has ended (no reply will come).
  void espera_respuesta(int ms);
  // Stops and deletes the reader (each text, when given, is traced after its
  // step), and tells the link it has gone.
  void detiene(const char* texto_detener, const char* texto_delete);

 private:
  static bool lista(const ReaderHostBase* r);
  bool cortar() const;
  void espera(int ms);

  const char* nombre_;
  EnlaceHost& enlace_;
  Aviso& aviso_;
  const std::atomic<bool>& salir_;
  ReaderHostBase* reader_ = nullptr;
};
