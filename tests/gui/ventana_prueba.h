// The editor window's test fixture: an instance folder as the current
// folder, scripted dialogs, the window built on demand.
#pragma once

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>
#include <memory>

#include "editor/ActualizarCfgU.h"
#include "editor/FPausa.h"
#include "gui/ayuda_gui.h"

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

class Ventana : public ::testing::Test {
 protected:
  void SetUp() override {
    previa_ = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(inst.bin()));
  }
  void TearDown() override {
    ventana.reset();
    QDir::setCurrent(previa_);
  }
  // Builds the window (not yet started).
  TActualizarCfgF& crea(QStringList argumentos = {}, bool administrador = true) {
    OpcionesAjustel op;
    op.argumentos = argumentos;
    op.ruta_programa = inst.archivo("Ajustel");
    op.dialogos = &dialogos;
    op.privilegios = [administrador] { return administrador; };
    op.espera_detencion_ms = 0;
    ventana = std::make_unique<TActualizarCfgF>(&pausa, op);
    return *ventana;
  }
  // Builds and starts the window; the start-up must succeed.
  TActualizarCfgF& arranca(QStringList argumentos = {}) {
    TActualizarCfgF& f = crea(argumentos);
    EXPECT_TRUE(f.FormCreate()) << dialogos.mensajes().join('\n').toStdString();
    return f;
  }
  template <class T>
  T* hijo(const char* nombre) {
    T* w = ventana->findChild<T*>(QLatin1String(nombre));
    EXPECT_NE(w, nullptr) << nombre;
    return w;
  }
  // The operator at work: script lines (actions and the answers to the
  // dialogs they open) run on the window now, as a script file runs them.
  void opera(const QStringList& lineas) {
    for (const QString& l : lineas) dialogos.agrega(l);
    ejecuta_acciones(ventana.get(), dialogos);
  }
  // What typing leaves in a field without leaving it: the text, marked as
  // edited (for the focus moves that scripted typing, which always leaves
  // the field, cannot make).
  static void teclea(QLineEdit* e, const QString& texto) {
    e->setText(texto);
    e->setModified(true);
  }
  QString log_cfg() const { return QString::fromUtf8(lee_bytes(inst.archivo("Log.cfg"))); }

  Carpeta inst;
  DialogosGuion dialogos;
  TFPausa pausa;
  std::unique_ptr<TActualizarCfgF> ventana;
  QString previa_;
};

}  // namespace gui_prueba
