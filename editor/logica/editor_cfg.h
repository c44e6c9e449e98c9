// EditorCfg - the editor's work without a window, on plain values: the
// start-up (privileges, mode, presets, configuration), the preset that a set
// of values matches, and the whole "Aceptar" sequence (the listing, this
// instance's service, its restart policy, stop, new display name, the save
// with its dated copy, a new preset, the start). The window TActualizarCfgF
// puts the values into its fields, hands them back and shows the state;
// tests drive this class alone.
//
// Files are opened by plain name in the current folder (the instance's bin
// folder): ZEVKOR.cfg and Ambientes.cfg. Every question and message goes
// through Dialogos, the listing and every service command through
// ComandosServicio, every trace line through the given function.
#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

#include "editor/logica/ambientes.h"
#include "editor/logica/avisos.h"
#include "editor/logica/valores_editor.h"
#include "gui/comun/comandos_servicio.h"
#include "gui/comun/dialogos.h"
#include "gui/comun/privilegios.h"

class EditorCfg {
 public:
  using Trazador = std::function<void(const QString&)>;

  struct Opciones {
    QStringList argumentos;           // command-line arguments after the program name
    QString ruta_programa;            // the program file: its version text
    QString titulo;                   // caption of the message boxes
    VerificaPrivilegios privilegios;  // null: es_administrador()
    int espera_detencion_ms = 2000;   // pause after the stop command
    int espera_listado_ms = 60000;    // longest wait for the listing
  };

  // What "Aceptar" did.
  struct Resultado {
    bool fin = false;          // the listing failed: nothing saved, the program ends
    bool guardado = false;     // ZEVKOR.cfg written (after its dated copy)
    bool modificado = false;   // the values still differ from the file
    QList<QStringList> listado;  // the listing, titles first (the hidden grid shows it)
  };

  EditorCfg(Opciones opciones, Dialogos& dialogos, ComandosServicio& comandos, Trazador traza);

  // Version text, privilege check, mode, presets and configuration, each
  // with its traces. False when the program must end (its message shown).
  bool arranca();

  // Index of the last preset whose addresses equal `v`'s as text and whose
  // ports equal as numbers, or -1; traces "Comparando: ..." per preset.
  int ambiente_de(const ValoresEditor& v) const;

  // "Aceptar" with the values of the fields (already checked): `directo`
  // the Directo box, `modificado` the form's flag, `otro` whether "Otro"
  // is the chosen environment.
  Resultado acepta(const ValoresEditor& v, bool directo, bool modificado, bool otro);

  const Ambientes& ambientes() const { return ambientes_; }
  // The values read from ZEVKOR.cfg (those last saved after acepta()).
  const ValoresEditor& valores() const { return valores_; }
  bool instalador() const { return instalador_; }
  const QString& version_texto() const { return version_texto_; }

  static const char* const kArchivoCfg;        // "ZEVKOR.cfg"
  static const char* const kArchivoAmbientes;  // "Ambientes.cfg"

 private:
  void traza(const QString& texto) const;
  void muestra(const QString& texto, Dialogos::Icono icono) const;
  void muestra_y_traza(const QString& texto, Dialogos::Icono icono) const;
  void ingrese_descripcion(QString& alias);
  void agrega_ambiente(const ValoresEditor& v);

  Opciones op_;
  Dialogos& dialogos_;
  ComandosServicio& comandos_;
  Trazador traza_;
  Avisos avisos_;
  Ambientes ambientes_;
  ValoresEditor valores_;
  QString version_texto_;
  bool instalador_ = false;
};
