// TFSplash - the borderless splash the installer shows while it lists the
// installed instances: the logo and "Aguarde un instante ...".
#pragma once

#include <QWidget>

class QLabel;

class TFSplash : public QWidget {
  Q_OBJECT
 public:
  explicit TFSplash(QWidget* padre = nullptr);

  QLabel* I1;
  QLabel* Label1;
};
