// Dialogos - every message box, question, input box and folder choice of the
// windows goes through this one interface, so that tests answer them.
//
// Two implementations: DialogosQt shows the real dialogs; DialogosGuion takes
// its answers from a list (a test's, or a file named by the environment
// variable ZEV_DIALOGOS_GUION, so that a window started by another program in
// a test is driven too) and records every dialog it was asked to show.
#pragma once

#include <QString>
#include <QStringList>
#include <memory>

class QWidget;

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
  // The next scripted operator action (the objectName of a button to
  // click), or empty. Only scripted dialogs have any.
  virtual QString siguiente_accion() { return QString(); }
};

// Once `ventana`'s event loop runs, clicks the buttons that the script names
// ("pulsa:NAME" lines), one after another, each when the one before has
// returned (dialogs they open take the answers that follow it).
void programa_acciones(QWidget* ventana, Dialogos& dialogos);

// The real dialogs, parented to `padre`.
class DialogosQt : public Dialogos {
 public:
  explicit DialogosQt(QWidget* padre) : padre_(padre) {}
  void mensaje(const QString& texto, Icono icono, const QString& titulo) override;
  bool pregunta(const QString& titulo, const QString& texto) override;
  bool entrada(const QString& titulo, const QString& indicacion, QString& valor) override;
  QString carpeta(const QString& titulo, const QString& inicio) override;

 private:
  QWidget* padre_;
};

// Scripted answers, one per line, taken in order by the dialogs that ask:
//   "si" / "no"                a question
//   "texto:VALUE" / "cancelar" an input box (VALUE may be empty)
//   "carpeta:PATH" / "cancelar" a folder choice
//   "pulsa:NAME"               an operator's click on button NAME, taken
//                              when the window is idle (programa_acciones)
// Messages take no answer. A dialog that finds no answer of its kind gets
// No / Cancel, and the record says "sin respuesta".
//
// Record: one line per dialog, "mensaje|ICON|TITLE|TEXT",
// "pregunta|TITLE|TEXT|ANSWER", "entrada|TITLE|PROMPT|ANSWER",
// "carpeta|TITLE|START|ANSWER", "pulsa|NAME"; CR and LF in texts appear as
// \r and \n.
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

// DialogosGuion from ZEV_DIALOGOS_GUION when that variable is set, else the
// real dialogs.
std::unique_ptr<Dialogos> crea_dialogos(QWidget* padre);

QString nombre_icono(Dialogos::Icono icono);
