// TActualizarCfgF - the editor window, a view over EditorCfg. The operator
// picks an environment preset or "Otro", adjusts the central and local
// addresses and ports, the debug level and the inactivity test, and presses
// "Aceptar"; the window checks each field as it is left, hands the values
// to EditorCfg (which finds this instance's service, stops it, renames it,
// saves ZEVKOR.cfg and starts it again) and shows the outcome.
//
// The trace goes to Log.cfg in the current folder (the instance's bin
// folder) and to the status bar. Scripted operator actions (Dialogos,
// ZEV_DIALOGOS_GUION) run once the window is shown.
//
// Everything runs on the window's thread; each trace line pauses (Traza).
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "editor/logica/editor_cfg.h"
#include "editor/logica/verificacion.h"
#include "gui/comun/comandos_zevsc.h"
#include "gui/comun/privilegios.h"
#include "gui/ventanas/dialogos_qt.h"
#include "gui/ventanas/traza.h"

class QButtonGroup;
class QCheckBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStatusBar;
class QTableWidget;
class TFPausa;

// What the window takes from its surroundings; tests replace each part.
struct OpcionesAjustel {
  QStringList argumentos;  // command-line arguments after the program name
  QString ruta_programa;   // the program file (version text, listing folder, zevsc); empty: the running one
  Dialogos* dialogos = nullptr;        // null: crea_dialogos()
  VerificaPrivilegios privilegios;     // null: es_administrador()
  int espera_detencion_ms = 2000;      // pause after the stop command
  int espera_comando_ms = 40000;       // longest wait for one zevsc command
  int espera_listado_ms = 60000;       // longest wait for the listing
};

class TActualizarCfgF : public QWidget {
  Q_OBJECT

 public:
  TActualizarCfgF(TFPausa* pausa, OpcionesAjustel opciones, QWidget* padre = nullptr);
  ~TActualizarCfgF() override;

  // Start-up: traces, version, privilege check, presets, configuration,
  // fields, then the scripted actions (if any) once the event loop runs.
  // False when the program must end (the message has been shown).
  bool FormCreate();

  bool modificado() const { return modificado_; }
  bool instalador() const { return editor_.instalador(); }
  // The program asked to end (a fatal message was shown).
  bool terminado() const { return terminado_; }
  // Index of the selected environment (-1: none); presets first, then "Otro".
  int ItemIndex() const;
  const Ambientes& ambientes() const { return editor_.ambientes(); }
  const QString& version_texto() const { return editor_.version_texto(); }

  // The debug field's hint.
  static constexpr const char* kAyudaDebug =
      "Ingrese el nivel de debug. Sólo modifique esto si se lo solicita Orvane";

 protected:
  void closeEvent(QCloseEvent* evento) override;
  void mouseDoubleClickEvent(QMouseEvent* evento) override;
  void keyPressEvent(QKeyEvent* evento) override;
  bool eventFilter(QObject* objeto, QEvent* evento) override;

 private:
  // Handlers of the components. The field handlers check what was typed.
  void RDAmbienteClick();
  void MEIP1EditingDone(QLineEdit* campo);
  void MEPort1EditingDone(QLineEdit* campo);
  void MEDebugEditingDone();
  void MEInactividadEditingDone();
  void DirectoChange();
  void AceptarClick();
  void FormDblClick();
  void I1DblClick();
  // Enter / Shift+Enter / Escape; true when the key was consumed.
  bool FormKeyDown(int tecla, Qt::KeyboardModifiers modificadores);

  void crea_componentes();
  void traza(const QString& texto);
  void muestra(const QString& texto, Dialogos::Icono icono = Dialogos::Icono::Ninguno);
  void termina();
  void pon_modificado(bool si);
  void pon_items(const QStringList& items);
  void selecciona(int indice);  // without running RDAmbienteClick
  void centrales_editables(bool si);
  bool es_otro(int indice) const { return indice >= ambientes().cuenta(); }
  // Puts a debug level into its field, whole: a level outside the editor's
  // range widens the field to its digits and its hint says so.
  void pon_debug(const QString& valor);
  // Applies `verifica` to the field: on success writes the value back and
  // marks the form modified; on failure shows the message and refocuses.
  bool verifica_campo(QLineEdit* campo, const Verificacion& v);
  // A field is checked when the operator typed into it since its last
  // check (a successful check writes the value back, which clears the
  // edited mark) and no other field's failure is being shown.
  bool a_verificar(const QLineEdit* campo) const;
  // The fields typed into and not yet checked are checked; false (message
  // shown, focus in the field) at the first failure.
  bool verifica_todo();
  ValoresEditor valores_de_campos() const;

  // ---- components (objectName = the member's name) ----------------------
  QLabel* StaticText5;
  QLabel* I1;
  QGroupBox* RDAmbiente;
  QButtonGroup* RDAmbienteItems;
  QLabel* StaticText1;
  QLabel* StaticText3;
  QLineEdit* MEIP1;
  QLineEdit* MEIP2;
  QLineEdit* MEPort1;
  QLineEdit* MEPort2;
  QLineEdit* MEPort3;
  QCheckBox* Directo;
  QLabel* StaticText2;
  QLabel* StaticText4;
  QLineEdit* MEIPS1;
  QLineEdit* MEPortS1;
  QLineEdit* MEPortS2;
  QLineEdit* MEPortS3;
  QLabel* StaticText6;
  QLineEdit* MEDebug;
  QLabel* StaticText7;
  QLineEdit* MEInactividad;
  QPushButton* Aceptar;
  QStatusBar* SBLog;
  QTableWidget* SG1;

  // ---- state --------------------------------------------------------------
  TFPausa* pausa_;
  OpcionesAjustel opciones_;
  std::unique_ptr<Dialogos> dialogos_propios_;
  Dialogos* dialogos_;
  Traza traza_;
  ComandosZevsc comandos_;
  EditorCfg editor_;
  bool modificado_ = false;
  bool terminado_ = false;
  bool cerrado_ = false;
  bool verificando_ = false;
};
