// The editor window's test fixture: an instance folder as the current
// folder (instancia_editor.h), scripted dialogs, the window built on demand.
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
#include "gui/instancia_editor.h"
#include "gui/ventanas/acciones_guion.h"

namespace gui_prueba {

// The editor window over the fixture `Base` (an EnCarpeta), built on demand.
template <class Base>
class VentanaSobre : public Base {
 protected:
  void TearDown() override {
    ventana.reset();
    Base::TearDown();
  }
  // Builds the window (not yet started).
  TActualizarCfgF& crea(QStringList argumentos = {}, bool administrador = true) {
    OpcionesAjustel op;
    op.argumentos = argumentos;
    op.ruta_programa = this->inst.archivo("Ajustel");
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
  QString log_cfg() const { return QString::fromUtf8(lee_bytes(this->inst.archivo("Log.cfg"))); }

  DialogosGuion dialogos;
  TFPausa pausa;
  std::unique_ptr<TActualizarCfgF> ventana;
};

// The editor window over an instance folder.
using Ventana = VentanaSobre<EnCarpeta>;

}  // namespace gui_prueba
