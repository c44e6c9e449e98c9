/*
 * Builds the wait form in its constructor as a single centred label that covers the whole
 * fixed-size window, so showing it takes no further set-up.
 */
#include "editor/FPausa.h"

#include <QFont>
#include <QLabel>

TFPausa::TFPausa(QWidget* padre)
    : QWidget(padre, Qt::SplashScreen | Qt::FramelessWindowHint), Label1(new QLabel(this)) {
  setObjectName(QStringLiteral("FPausa"));
  setWindowTitle(QStringLiteral("Aguarde, por favor ..."));
  setFixedSize(400, 172);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setText(QStringLiteral("Por favor aguarde"));
  Label1->setAlignment(Qt::AlignCenter);
  Label1->setGeometry(0, 0, 400, 172);
  QFont f(QStringLiteral("DejaVu Sans Mono"), 22, QFont::Bold, true);
  // If the named family is not installed, this hint steers Qt to another fixed-width one.
  f.setStyleHint(QFont::Monospace);
  f.setFixedPitch(true);
  Label1->setFont(f);
}
