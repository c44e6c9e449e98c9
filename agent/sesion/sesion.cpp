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

// A qualified call: the writer is a WriterSesion whatever its variant.
void Sesion::pide_fin() {
  std::lock_guard<std::mutex> g(mutex_);
  if (writer_) writer_->WriterSesion::desvincula_local();
}

void Sesion::cierra_writer() {
  std::lock_guard<std::mutex> g(mutex_);
  if (writer_) writer_->close();
}

void Sesion::desvincula_local() { writer_->desvincula_local(); }

bool Sesion::espera_fin_hilo(int ms) { return writer_->espera_fin_hilo(ms); }

void Sesion::fin_handler() {
  LocalWriterBase* h = handler_.exchange(nullptr);
  if (!h) return;
  delete h;
  soltar();  // may delete this: nothing after it
}

void Sesion::soltar() {
  if (referencias_.fetch_sub(1) != 1) return;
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
