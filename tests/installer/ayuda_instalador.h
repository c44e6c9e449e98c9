// Helpers of the installer's window tests: a throw-away machine (a service
// registry in ZEVSCM_DIR, a temporary folder in TMPDIR, a distribution
// folder with the real programs as the installer's current folder), the
// installer window on scripted answers, and instances registered by the
// real agent.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <memory>
#include <vector>

#include "gui/comun/dialogos.h"
#include "installer/TFMInstalarKOR.h"

namespace instalador_prueba {

struct Salida {
  int estado = -1;
  QString texto;
};

// A file's bytes (empty when unreadable), and a file written with `datos`.
QByteArray lee(const QString& ruta);
void escribe(const QString& ruta, const QByteArray& datos);

// Runs `programa` with `args` (no shell) and waits for it.
Salida ejecuta(const QString& programa, const QStringList& args, int espera_ms = 60000);

class Maquina {
 public:
  Maquina();
  ~Maquina();  // stops every service still running, restores the folder

  QString raiz() const { return dir_.path(); }
  QString distribucion() const { return raiz() + "/dist"; }
  QString temporal() const { return raiz() + "/tmp"; }
  QString registro() const { return raiz() + "/scm"; }

  // A window over the distribution folder with these answers; FormCreate done.
  std::unique_ptr<TFMInstalarKOR> ventana(const QStringList& respuestas);
  DialogosGuion& guion() { return *guion_; }

  // An instance registered as `nombre` by the real agent ("Tramex NAME -i2")
  // in <raiz>/<carpeta> (bin/Tramex, bin/ZEVKOR.cfg, log, tmp, KOR.id).
  QString instala_a_mano(const QString& nombre, const QString& carpeta);
  Salida zevsc(const QStringList& args) const;
  // The service's listing row fields, or empty when it is not listed.
  QStringList fila(const QString& nombre) const;
  long proceso(const QString& nombre) const;

  // The restart policy of the service: reset period and delays.
  bool politica_reinicio(const QString& nombre, int& reset_s, std::vector<int>& retardos_ms) const;
  // Waits until `listo` holds, handling events; false after `ms`.
  static bool espera(const std::function<bool()>& listo, int ms);

  // The installer's trace so far.
  QString traza() const;
  // The trace without its time stamps, beginning with a line end: each
  // line reads "\nTEXT\n".
  QString textos() const;

 private:
  QTemporaryDir dir_;
  QString carpeta_anterior_;
  DialogosGuion* guion_ = nullptr;
};

// The operator at work on `v`: script lines (actions and the answers to
// the dialogs they open) run now, as a script file runs them.
void opera(TFMInstalarKOR& v, const QStringList& lineas);
// The grid's row holding `nombre`, or -1.
int fila_de(const TFMInstalarKOR& v, const QString& nombre);

// A machine with two instances registered by the agent: srvcZEVKOR_00 in
// <raiz>/kor00, stopped, and srvcZEVKOR_03 in <raiz>/kor03, running.
class DosInstancias : public ::testing::Test {
 protected:
  void SetUp() override;
  // The window after its first listing.
  std::unique_ptr<TFMInstalarKOR> ventana(const QStringList& respuestas);

  Maquina m;
  QString raiz00, raiz03;
};

}  // namespace instalador_prueba
