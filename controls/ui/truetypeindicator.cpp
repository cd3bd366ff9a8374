/*
 * Paints the sign from the scalable flag and repaints only when that flag changes.
 */
#include "controls/ui/truetypeindicator.h"

#include <QPainter>

namespace wl {

void TTrueTypeIndicator::setScalable(bool scalable) {
  if (scalable_ == scalable) return;
  scalable_ = scalable;
  update();
}

void TTrueTypeIndicator::paintEvent(QPaintEvent*) {
  QPainter p(this);
  QFont f = font();
  f.setBold(true);
  p.setFont(f);
  p.setPen(Qt::gray);
  // drawText takes the baseline, so adding the ascent makes y count from the top of the letter: 0
  // for grey, 4 for black.
  p.drawText(QPoint(2, p.fontMetrics().ascent()), QStringLiteral("T"));
  p.setPen(Qt::black);
  p.drawText(QPoint(6, 4 + p.fontMetrics().ascent()), QStringLiteral("T"));
  if (!scalable_) {
    p.setPen(QPen(Qt::red, 2));
    p.drawLine(4, 4, width() - 5, height() - 5);
    p.drawLine(width() - 5, 4, 4, height() - 5);
  }
}

}  // namespace wl
