// Dialogos - every message box, question, input box and folder choice of the
// windows goes through this one interface, so that tests answer them.
//
// Two implementations: DialogosQt (gui/ventanas/dialogos_qt.h) shows the real
// dialogs; DialogosGuion, here, takes its answers from a list (a test's, or a
// file named by the environment variable ZEV_DIALOGOS_GUION, so that a window
// started by another program in a test is driven too) and records every
// dialog it was asked to show. A script also holds the operator's actions
// (clicks, row choice, typing, closing), which the window runs as the
// operator would (gui/ventanas/acciones_guion.h). Nothing here needs a
// widget: the workflows behind the windows take a Dialogos and run without
// one.
#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class Dialogos {
 public:
  enum class Icono { Ninguno, Informacion, Advertencia, Error, Pregunta };

  virtual ~Dialogos() = default;
  // A message with one OK button.
  virtual void mensaje(const QString& texto, Icono icono = Icono::Ninguno,
                       const QString& titulo = QString()) = 0;
  // A question with Yes and No buttons and the question icon; true for Yes.
  virtual bool pregunta(const QString& titulo, const QString& texto) = 0;
  // An input box prefilled with `valor`; on OK returns true and the text in
  // `valor`, on Cancel returns false and leaves `valor` alone.
  virtual bool entrada(const QString& titulo, const QString& indicacion, QString& valor) = 0;
  // A folder choice starting at `inicio`; empty when cancelled.
  virtual QString carpeta(const QString& titulo, const QString& inicio) = 0;
  // The next scripted operator action, the whole line ("pulsa:Aceptar",
  // "cierra", ...), or empty when the script's next line is not an action.
  // Only scripted dialogs have any.
  virtual QString siguiente_accion() { return QString(); }
  // Told of each action about to run, and whether the window has what it
  // names (a scripted dialog records it).
  virtual void accion(const QString& linea, bool encontrada) {}
};

// Scripted answers, one per line, taken in order by the dialogs that ask:
//   "si" / "no"                a question
//   "texto:VALUE" / "cancelar" an input box (VALUE may be empty)
//   "carpeta:PATH" / "cancelar" a folder choice
// and operator actions, taken when the window is idle (ejecuta_acciones):
//   "pulsa:NAME", "accion:NAME", "fila:NOMBRE", "doble:NAME",
//   "teclea:NAME=VALUE", "clic:NAME", "cierra"
// Messages take no answer. A dialog that finds no answer of its kind gets
// No / Cancel, and the record says "sin respuesta".
//
// Record: one line per dialog, "mensaje|ICON|TITLE|TEXT",
// "pregunta|TITLE|TEXT|ANSWER", "entrada|TITLE|PROMPT|ANSWER",
// "carpeta|TITLE|START|ANSWER", and one per action, its line with the
// first ":" as "|" ("pulsa|Aceptar", "teclea|MEPortS1=6001", "cierra"),
// followed by "|no encontrado" when the window has nothing of that name;
// CR and LF in texts appear as \r and \n.
class DialogosGuion : public Dialogos {
 public:
  explicit DialogosGuion(QStringList respuestas = QStringList(),
                         QString archivo_registro = QString());
  // Reads the answers from `archivo`; the record goes to `archivo` + ".log".
  static std::unique_ptr<DialogosGuion> de_archivo(const QString& archivo);

  void mensaje(const QString& texto, Icono icono, const QString& titulo) override;
  bool pregunta(const QString& titulo, const QString& texto) override;
  bool entrada(const QString& titulo, const QString& indicacion, QString& valor) override;
  QString carpeta(const QString& titulo, const QString& inicio) override;
  QString siguiente_accion() override;
  void accion(const QString& linea, bool encontrada) override;

  void agrega(const QString& respuesta) { respuestas_.append(respuesta); }
  const QStringList& registro() const { return registro_; }
  // Texts of the messages shown, in order.
  const QStringList& mensajes() const { return mensajes_; }
  int pendientes() const { return static_cast<int>(respuestas_.size()); }

 private:
  // Takes the next answer when it starts with one of `prefijos`.
  bool toma(const QStringList& prefijos, QString& respuesta);
  void anota(const QString& linea);

  QStringList respuestas_;
  QString archivo_registro_;
  QStringList registro_;
  QStringList mensajes_;
};

QString nombre_icono(Dialogos::Icono icono);
