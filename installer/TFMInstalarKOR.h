// TFMInstalarKOR - the installer's window, a view over OperacionesInstalador:
// the installed agent instances in the grid SG1 (the operations' plain list
// of rows), a new instance with "Nuevo", and the operations of the grid's
// popup menu PUM1 (stop, start, remove, configure, update, rename) and its
// double-click, each run on the Nombre of the grid's current row. The window
// shows what the operations report (lock, style, splash, the list); it
// cannot be closed while an operation runs.
//
// Every question, message and folder choice goes through Dialogos (a script
// answers them, and its action lines are run once the instances are
// listed); every step is traced to Log.ins beside the program file and to
// the status bar.
#pragma once

#include <QString>
#include <QWidget>
#include <memory>

#include "gui/comun/comandos_zevsc.h"
#include "gui/comun/privilegios.h"
#include "gui/ventanas/acciones_guion.h"
#include "gui/ventanas/dialogos_qt.h"
#include "gui/ventanas/traza.h"
#include "installer/operaciones/operaciones_instalador.h"
#include "installer/operaciones/programa_editor.h"

class QAction;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableWidget;
class TFSplash;

class TFMInstalarKOR : public QWidget, private VistaInstalador {
  Q_OBJECT
 public:
  struct Opciones {
    // The program file: Log.ins, script.sh and output.csv live in its
    // folder, and its version resource gives the installer's version.
    // Empty: the running program.
    QString ruta_programa;
    // Null: the dialogs of crea_dialogos() (scripted when ZEV_DIALOGOS_GUION is set).
    std::unique_ptr<Dialogos> dialogos;
    VerificaPrivilegios privilegios = es_administrador;
    // Called after each scripted action has returned.
    TrasAccion tras_accion;
  };

  explicit TFMInstalarKOR(Opciones opciones);
  ~TFMInstalarKOR() override;

  // ---- components ------------------------------------------------------------
  QLabel* I1;
  QLabel* StaticText1;
  QFrame* Panel1;
  QTableWidget* SG1;
  QPushButton* BtNuevo;
  QStatusBar* SBLog;
  QFileDialog* SDir1;
  QMenu* PUM1;
  QAction* PUM1MIDet;
  QAction* PUM1MRun;
  QAction* PUM1MRem;
  QAction* PUM1Conf;
  QAction* PUM1MAct;
  QAction* CambiarAlias;
  TFSplash* FSplash;

  // Start-up; false when the program must end (no privileges).
  bool FormCreate();
  // First activation: the listing, then the scripted actions.
  void FormActivate();

  bool ocupado() const { return ops_->ocupado(); }
  // True once the program has been told to end (terminar was emitted).
  bool terminado() const { return ops_->terminado(); }
  Dialogos& dialogos() { return *dialogos_; }
  const QString& carpeta_origen() const { return ops_->carpeta_origen(); }
  QString ruta_traza() const;

 signals:
  // The program must end with `codigo` (connected to the application).
  void terminar(int codigo);

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;
  bool eventFilter(QObject* objeto, QEvent* e) override;

 private:
  void construye();
  // The Nombre of the grid's current row; empty when none.
  QString nombre_actual() const;

  // VistaInstalador
  void bloqueo(bool bloqueada) override;
  void encima(bool si) override;
  void oculta(bool si) override;
  void listando(bool si) override;
  void instancias_cambiadas() override;
  void selecciona(const QString& nombre) override;
  void repinta() override;

  Opciones op_;
  std::unique_ptr<Dialogos> dialogos_;
  Traza traza_;
  std::unique_ptr<ComandosZevsc> comandos_;
  ProgramaEditorQt editor_;
  std::unique_ptr<OperacionesInstalador> ops_;
  bool primera_activacion_ = true;
};
