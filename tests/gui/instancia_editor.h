// The editor's test fixtures without a window: an instance folder as the
// current folder, and real agent instances registered around it in a
// temporary service registry, the built zevsc for the listing and the
// commands.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "gui/ayuda_gui.h"
#include "platform/service/embebido/registro_servicios.h"
#include "scm/ayuda_scm.h"

namespace gui_prueba {

// An instance folder <raiz>/bin holding the editor's program file.
struct Carpeta {
  QTemporaryDir raiz;
  QString bin() const { return raiz.filePath("bin"); }
  QString archivo(const QString& nombre) const { return QDir(bin()).filePath(nombre); }
  Carpeta() {
    QDir().mkpath(bin());
    QDir().mkpath(raiz.filePath("log"));
    QFile::copy(AJUSTEL_BIN, archivo("Ajustel"));
  }
};

// The instance folder `inst` as the current folder during the test.
class EnCarpeta : public ::testing::Test {
 protected:
  void SetUp() override {
    previa_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(inst.bin()));
  }
  void TearDown() override { QDir::setCurrent(previa_); }

  Carpeta inst;
  QString previa_;
};

// The agent's own settings: no connection and a window covering the day,
// so that it runs quietly as a service.
inline const QByteArray kCfgAgente =
    "[ZEVKOR]\nDEBUG=10\nSTARTTIME=00:00:00\nENDTIME=23:59:59\n"
    "ROLINTERNO_1=C\nROLINTERNO_2=C\nROLINTERNO_3=C\n"
    "IP_ZEV_1=10.0.0.1\nIP_ZEV_2=10.0.0.2\nPORTTARGET_1=2001\nPORTTARGET_2=2002\nPORTTARGET_3=2003\n"
    "PORTSOURCE_1=5001\nPORTSOURCE_2=5002\nPORTSOURCE_3=5003\n";

inline const char* const kAmbientes =
    "[AMBIENTES]\r\nLISTA=Prod\r\n[Prod]\r\nIPS=10.0.0.1,10.0.0.2\r\nPORTS=2001,2002,2003\r\n";

inline scm_prueba::Resultado zevsc(std::vector<std::string> args) {
  args.insert(args.begin(), ZEVSC_BIN);
  return scm_prueba::ejecuta(args);
}

// Two agent services registered by themselves and started: ZEVKOR_X in the
// editor's instance `inst` (listed after the other one) and ZEVKOR_A in
// `otra`; the "Prod" preset in the editor's folder.
class ConServicios : public EnCarpeta {
 protected:
  void SetUp() override {
    // The service host and the windows' zevsc: the one built here.
    previo_path_ = qgetenv("PATH");
    ::setenv("ZEVSCM_HOST", ZEVSC_BIN, 1);
    ::setenv("PATH", (QFileInfo(ZEVSC_BIN).absolutePath().toUtf8() + ":" + previo_path_).constData(), 1);
    EnCarpeta::SetUp();
    escribe_bytes(inst.archivo("Ambientes.cfg"), kAmbientes);
    registra(inst, "ZEVKOR_X");
    registra(otra, "ZEVKOR_A");
  }
  void TearDown() override {
    EnCarpeta::TearDown();
    for (const char* n : {"ZEVKOR_X", "ZEVKOR_A"}) {
      ZEV::RegistroServicio r;
      if (reg.leer(n, r) == 0 && r.host_activo()) zevsc({"stop", n});
    }
    ::setenv("PATH", previo_path_.constData(), 1);
  }
  void registra(const Carpeta& c, const char* nombre) {
    const QString agente = c.archivo("Tramex");
    ASSERT_TRUE(QFile::copy(TRAMEX_BIN, agente));
    escribe_bytes(c.archivo("ZEVKOR.cfg"), kCfgAgente);
    scm_prueba::Resultado r = scm_prueba::ejecuta({agente.toStdString(), nombre, "-i2"});
    ASSERT_EQ(r.estado, 0) << r.error;
    r = zevsc({"start", nombre});
    ASSERT_EQ(r.estado, 0) << r.error;
  }
  ZEV::RegistroServicio lee(const char* nombre) {
    ZEV::RegistroServicio r;
    EXPECT_EQ(reg.leer(nombre, r), 0) << nombre;
    return r;
  }
  // The dated copies of ZEVKOR.cfg in the editor's folder.
  QStringList respaldos() const { return QDir(inst.bin()).entryList({"ZEVKOR.cfg_*"}, QDir::Files); }

  scm_prueba::CarpetaTemporal registro;  // ZEVSCM_DIR
  ZEV::RegistroServicios reg{registro.ruta()};
  Carpeta otra;
  QByteArray previo_path_;
};

}  // namespace gui_prueba
