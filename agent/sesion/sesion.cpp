#include "agent/sesion/sesion.h"

int Sesion::inicia() {
  if (writer_->iniciar() == -1) {
    bitacora()->log(0, "ERROR: problemas iniciando New-host-writer\n");
    st_wrk::instancia()->stop_requested = true;
    // The handler never opens: dropping it lets go of the whole session.
    fin_handler();
    return -1;
  }
  return 0;
}

LocalWriterBase* Sesion::handler() const {
  std::lock_guard<std::mutex> g(mutex_);
  return handler_;
}

void Sesion::pide_fin() {
  std::lock_guard<std::mutex> g(mutex_);
  if (writer_) writer_->desvincula_local();
}

void Sesion::cierra_writer() {
  std::lock_guard<std::mutex> g(mutex_);
  if (writer_) writer_->termina_sesion();
}

void Sesion::desvincula_local() { writer_->desvincula_local(); }

bool Sesion::espera_fin_hilo(int ms) {
  std::unique_lock<std::mutex> g(mutex_);
  const auto fuera = [this] { return hilo_ != Hilo::corre; };
  if (ms < 0) {
    fin_hilo_cv_.wait(g, fuera);
    return true;
  }
  return fin_hilo_cv_.wait_for(g, std::chrono::milliseconds(ms), fuera);
}

void Sesion::hilo_inicia() {
  std::lock_guard<std::mutex> g(mutex_);
  hilo_ = Hilo::corre;
}

void Sesion::hilo_termina() { suelta(Parte::hilo); }

void Sesion::fin_handler() {
  LocalWriterBase* h;
  {
    std::lock_guard<std::mutex> g(mutex_);
    h = handler_;
    handler_ = nullptr;
  }
  if (!h) return;
  // Its destructor waits for the writer's thread (espera_fin_hilo): the lock
  // is not held meanwhile.
  delete h;
  suelta(Parte::handler);
}

void Sesion::suelta(Parte parte) {
  bool ultimo;
  {
    std::lock_guard<std::mutex> g(mutex_);
    if (parte == Parte::hilo) {
      hilo_ = Hilo::terminado;
      fin_hilo_cv_.notify_all();
    } else {
      handler_fuera_ = true;
    }
    ultimo = hilo_ == Hilo::terminado && handler_fuera_;
  }
  if (ultimo) termina();  // deletes this: nothing after it
}

void Sesion::termina() {
  WriterSesion* w;
  {
    std::lock_guard<std::mutex> g(mutex_);
    w = writer_;
    writer_ = nullptr;
  }
  delete w;
  // The acceptor may be waiting for this: nothing touches it afterwards.
  if (escucha_) escucha_->sesion_liberada(this);
  delete this;
}
