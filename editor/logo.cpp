/*
 * Draws the logo in a square pixmap, with nearly every measure a fraction of the side so that it
 * scales.
 */
#include "editor/logo.h"

#include <QFont>
#include <QPainter>
#include <QPainterPath>

QPixmap logo_ajustel(int lado) {
  QPixmap p(lado, lado);
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  // A navy disc crossed by two arrows (the relay's two directions).
  g.setPen(Qt::NoPen);
  g.setBrush(QColor(0, 0, 128));
  g.drawEllipse(QRectF(2, 2, lado - 4, lado - 4));
  g.setPen(QPen(QColor(255, 200, 0), lado / 20.0, Qt::SolidLine, Qt::RoundCap));
  // For a side of 100 the shafts run from x 22 to 78, at y 38 and 62; each head is a single
  // stroke.
  const double m = lado / 2.0, a = lado * 0.22, b = lado * 0.78;
  g.drawLine(QPointF(a, m - lado * 0.12), QPointF(b, m - lado * 0.12));
  g.drawLine(QPointF(b - lado * 0.1, m - lado * 0.2), QPointF(b, m - lado * 0.12));
  g.drawLine(QPointF(a, m + lado * 0.12), QPointF(b, m + lado * 0.12));
  g.drawLine(QPointF(a + lado * 0.1, m + lado * 0.2), QPointF(a, m + lado * 0.12));
  g.setPen(Qt::white);
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setBold(true);
  f.setPixelSize(lado / 6);
  g.setFont(f);
  // The text band, y 42 to 58 for 100, lies between the shafts.
  g.drawText(QRectF(0, m - lado * 0.08, lado, lado * 0.16), Qt::AlignCenter, QStringLiteral("ZEV"));
  return p;
}
