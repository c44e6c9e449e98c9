// Helpers of the installer's tests, with or without a window: a throw-away
// machine (a service registry in ZEVSCM_DIR, a temporary folder in TMPDIR, a
// distribution folder with the real programs as the installer's current
// folder) and instances registered by the real agent.
#pragma once

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <vector>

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
};

// A machine `M` with two instances registered by the agent: srvcZEVKOR_00
// in <raiz>/kor00, stopped, and srvcZEVKOR_03 in <raiz>/kor03, running.
template <class M>
class ConDosInstancias : public ::testing::Test {
 protected:
  void SetUp() override {
    raiz00 = m.instala_a_mano("srvcZEVKOR_00", "kor00");
    raiz03 = m.instala_a_mano("srvcZEVKOR_03", "kor03");
    ASSERT_EQ(m.zevsc({"start", "srvcZEVKOR_03"}).estado, 0);
    ASSERT_GT(m.proceso("srvcZEVKOR_03"), 0);
  }

  M m;
  QString raiz00, raiz03;
};

}  // namespace instalador_prueba
