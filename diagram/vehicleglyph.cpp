#include "diagram/vehicleglyph.h"

#include <QPainter>
#include <QPolygonF>

namespace wl {

QSize VehicleGlyphSize() { return QSize(16, 16); }

void DrawVehicleGlyph(QPainter& painter, QPoint centre, bool facingRight, const QColor& body) {
  painter.save();
  painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
  painter.setRenderHint(QPainter::Antialiasing, false);
  // Drawn facing right in a 16 x 16 box; facing left is its mirror image.
  const QSize size = VehicleGlyphSize();
  painter.translate(centre.x() - size.width() / 2, centre.y() - size.height() / 2);
  if (!facingRight) {
    painter.translate(size.width(), 0);
    painter.scale(-1, 1);
  }
  const QColor outline(0, 0, 0);
  painter.setPen(QPen(outline, 1));
  // Body: a short boot behind, a long bonnet ahead.
  painter.setBrush(body);
  painter.drawRect(QRect(0, 7, 15, 4));
  // Cabin: upright at the back, the windscreen sloping toward the front.
  const QPolygonF cabin({QPointF(3, 7), QPointF(4, 3), QPointF(9, 3), QPointF(12, 7)});
  painter.drawPolygon(cabin);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(255, 255, 255));
  const QPolygonF window({QPointF(5, 7), QPointF(5, 4), QPointF(9, 4), QPointF(11, 7)});
  painter.drawPolygon(window);
  // Headlight at the front.
  painter.fillRect(QRect(14, 8, 2, 2), QColor(255, 255, 0));
  // Wheels.
  painter.setPen(QPen(outline, 1));
  painter.setBrush(outline);
  painter.drawEllipse(QRect(2, 10, 4, 4));
  painter.drawEllipse(QRect(10, 10, 4, 4));
  painter.restore();
}

}  // namespace wl
