// TFMInstalarKOR - the installer's window: the installed agent instances in
// the grid SG1, a new instance with "Nuevo", and the operations of the grid's
// popup menu PUM1 (stop, start, remove, configure, update, rename). One
// operation runs at a time: each locks the window and unlocks it on every
// way out; the window cannot be closed while locked.
//
// Everything runs on the window's thread. Every question, message and folder
// choice goes through Dialogos (tests script them); every step is traced to
// Log.ins beside the program file. Service commands run `zevsc` directly and
// are waited for; the waits for a stop or a start re-list the instances and
// find the row again by its Nombre, up to a limit.
//
// The methods named like the window's events (FormCreate, BtNuevoClick,
// PUM1MIDetClick, ...) are what the widgets call; tests call them too.
#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

#include "gui/comun/dialogos.h"
#include "gui/comun/privilegios.h"
#include "gui/comun/traza.h"

class QAction;
class QFileDialog;
class QFrame;
class QLabel;
class QMenu;
class QPushButton;
class QStatusBar;
class QTableWidget;
class GrillaInstancias;
class LanzadorServicio;
class TFSplash;

class TFMInstalarKOR : public QWidget {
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

  // ---- events ----------------------------------------------------------------
  // Start-up; false when the program must end (no privileges).
  bool FormCreate();
  // First activation: the listing.
  void FormActivate();
  void I1DblClick();
  void StaticText1Click();
  void SG1DblClick();
  void BtNuevoClick();
  void PUM1MIDetClick();
  void PUM1MRunClick();
  void PUM1MRemClick();
  void PUM1ConfClick();
  void PUM1MActClick();
  void CambiarAliasClick();

  // The listing (CargarGrilla); false when it failed and the program ends.
  bool CargarGrilla();

  bool ocupado() const { return ocupado_; }
  // True once the program has been told to end (the application's exit
  // code is then set).
  bool terminado() const { return terminado_; }
  Dialogos& dialogos() { return *dialogos_; }
  const QString& carpeta_origen() const { return origen_; }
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
  void traza(const QString& texto);
  // A message shown and traced.
  void error(const QString& texto);
  bool confirma(const QString& texto);
  void bloquea();
  void desbloquea();
  void pon_encima(bool encima);
  void termina(int codigo);
  // Waits `ms` while the window keeps handling its events.
  void espera(int ms);

  // Row and cells of the selected instance, found by its Nombre.
  int fila_seleccionada() const;
  QString dato(int columna) const;

  // Installer stop, start and restart policy of the selected instance.
  bool detener_servicio();
  bool iniciar_servicio(bool esperar_carga);
  void politica_reinicio();

  // Update or installation of the selected row (the double-click's work).
  void actualiza_seleccionada();
  // The installation core; 0 on success, 1 on failure.
  int instala_seleccionada();
  // Chooses the editor for `bin` and runs it with the window hidden.
  int configura(const QString& bin);
  // Version check, the editor's run and the new listing; 0 on success.
  int ejecuta_configurador(const QString& editor, const QString& bin);
  int registra_servicio(const QString& programa, const QStringList& argumentos, const QString& salida);
  void remueve_directorios(const QString& linea);

  Opciones op_;
  std::unique_ptr<Dialogos> dialogos_;
  std::unique_ptr<GrillaInstancias> grilla_;
  std::unique_ptr<LanzadorServicio> lanzador_;
  Traza traza_;
  QString carpeta_programa_;
  QString zevsc_;
  QString origen_;
  QString texto_version_;
  QString version_;
  QString seleccionado_;  // Nombre of the instance an operation works on
  int fila_original_ = -1;
  bool ocupado_ = false;
  bool nuevo_ = false;
  bool primera_activacion_ = true;
  bool terminado_ = false;
  int clicks_titulo_ = 0;
  int pausa_servicio_ms_;
  int limite_espera_ms_;
};
