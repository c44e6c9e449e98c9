// TFPausa - the small borderless form that says "Por favor aguarde" while
// the editor loads. It is created first and stays the application's main
// form (hidden once the editor shows).
#pragma once

#include <QWidget>

class QLabel;

class TFPausa : public QWidget {
  Q_OBJECT

 public:
  explicit TFPausa(QWidget* padre = nullptr);

 private:
  QLabel* Label1;
};
