// The real dialogs of the windows (message boxes, questions, input boxes,
// folder choices), and the choice between them and a script.
#pragma once

#include <QString>
#include <memory>

#include "gui/comun/dialogos.h"

class QWidget;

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

// DialogosGuion from ZEV_DIALOGOS_GUION when that variable is set, else the
// real dialogs.
std::unique_ptr<Dialogos> crea_dialogos(QWidget* padre);
