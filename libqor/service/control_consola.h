// QOR::ControlConsola - the console control events of a program running in
// the foreground (SIGINT, SIGQUIT, SIGHUP, SIGTERM), delivered as a stop
// control to a handler on a watcher thread.
//
// The signal handler only writes one byte to a pipe (async-signal-safe); the
// watcher thread reads it and calls the handler. One object at a time; the
// destructor restores the previous signal dispositions and joins the thread.
#pragma once

#include <csignal>
#include <functional>
#include <thread>

namespace QOR {

class ControlConsola {
 public:
  // Installs the handlers; `manejador` receives the stop control code (1).
  explicit ControlConsola(std::function<void(int)> manejador);
  ~ControlConsola();
  ControlConsola(const ControlConsola&) = delete;
  ControlConsola& operator=(const ControlConsola&) = delete;

  // False when the pipe or the thread could not be made (no handler installed).
  bool activo() const { return activo_; }

 private:
  static void al_recibir(int senal);
  void vigila();

  static constexpr int kSenales[4] = {SIGINT, SIGQUIT, SIGHUP, SIGTERM};
  std::function<void(int)> manejador_;
  int tubo_[2] = {-1, -1};
  struct sigaction anteriores_[4] = {};
  std::thread vigilante_;
  bool activo_ = false;
};

}  // namespace QOR
