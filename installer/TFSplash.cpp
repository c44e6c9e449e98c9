/*
 * Builds the whole splash in its constructor: a fixed size, the logo beside the text, then the
 * centring on the primary screen.
 */
#include "installer/TFSplash.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

#include "installer/logo_instalador.h"

TFSplash::TFSplash(QWidget* padre)
    : QWidget(padre, Qt::SplashScreen | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint) {
  setObjectName(QStringLiteral("FSplash"));
  setFixedSize(652, 301);
  I1 = new QLabel(this);
  I1->setObjectName(QStringLiteral("I1"));
  I1->setPixmap(logo_instalador(200));
  Label1 = new QLabel(QStringLiteral("Aguarde un instante ..."), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->setAlignment(Qt::AlignCenter);
  QFont f = Label1->font();
  f.setPointSize(22);
  f.setBold(true);
  f.setItalic(true);
  Label1->setFont(f);
  auto* fila = new QHBoxLayout(this);
  fila->addWidget(I1);
  fila->addWidget(Label1, 1);
  // rect() is already final before the window is shown, thanks to setFixedSize. On a free area of
  // 1920 by 1040 at the origin, 959,519 less 325,150 puts the corner at 634,369.
  if (const QScreen* s = QGuiApplication::primaryScreen())
    move(s->availableGeometry().center() - rect().center());
}
