// How the editor's logic reports to the window: trace lines, and messages
// that are shown in a box and traced too.
#pragma once

#include <QString>
#include <functional>

struct Avisos {
  std::function<void(const QString&)> traza;
  std::function<void(const QString&)> muestra;  // message box + trace line

  void t(const QString& texto) const {
    if (traza) traza(texto);
  }
  void m(const QString& texto) const {
    if (muestra) muestra(texto);
  }
};
