/*
 * Paints the logo in layers, the tile first, then the arrows and the text over it, with sizes
 * derived from lado so that the drawing scales.
 */
#include "installer/logo_instalador.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

QPixmap logo_instalador(int lado) {
  QPixmap p(lado, lado);
  // A new QPixmap has undefined content; without this fill the corners outside the rounded tile
  // would show it.
  p.fill(Qt::transparent);
  QPainter g(&p);
  g.setRenderHint(QPainter::Antialiasing);
  QLinearGradient fondo(0, 0, lado, lado);
  fondo.setColorAt(0, QColor(0x1f, 0x4e, 0x9a));
  fondo.setColorAt(1, QColor(0x0b, 0x24, 0x4d));
  QPainterPath marco;
  marco.addRoundedRect(QRectF(2, 2, lado - 4, lado - 4), lado / 8.0, lado / 8.0);
  g.fillPath(marco, fondo);
  // Two arrows crossing: records travelling both ways.
  g.setPen(QPen(QColor(0xf2, 0xa9, 0x00), lado / 18.0, Qt::SolidLine, Qt::RoundCap));
  // m is the side margin of the arrows. For lado 200 it is 40: the upper shaft runs from x 40 to
  // 160 at y 124, and its head stroke starts at 136,104.
  const double m = lado / 5.0;
  g.drawLine(QPointF(m, lado * 0.62), QPointF(lado - m, lado * 0.62));
  g.drawLine(QPointF(lado - m * 1.6, lado * 0.52), QPointF(lado - m, lado * 0.62));
  g.drawLine(QPointF(lado - m, lado * 0.76), QPointF(m, lado * 0.76));
  g.drawLine(QPointF(m * 1.6, lado * 0.86), QPointF(m, lado * 0.76));
  QFont f(QStringLiteral("DejaVu Sans"));
  f.setBold(true);
  f.setPixelSize(lado / 4);
  g.setFont(f);
  g.setPen(Qt::white);
  g.drawText(QRectF(0, lado * 0.08, lado, lado * 0.4), Qt::AlignCenter, QStringLiteral("KOR"));
  return p;
}
