/*
 * A button that shows its colour as an icon, asks a chooser when clicked and announces the colour
 * the user accepts.
 */
#include "controls/ui/colorbox.h"

#include "platform/colorref.h"

#include <QColorDialog>
#include <QIcon>
#include <QPixmap>

namespace wl {

namespace {

TColorBox::Chooser& chooser() {
  // One chooser serves all colour boxes, so setting it affects those that already exist.
  static TColorBox::Chooser c;
  return c;
}

}  // namespace

TColorBox::TColorBox(QWidget* parent, QSize swatchSize) : QPushButton(parent), swatchSize_(swatchSize) {
  setColor(0);
  connect(this, &QPushButton::clicked, this, [this] { choose(); });
}

void TColorBox::setChooser(Chooser c) { chooser() = std::move(c); }

void TColorBox::setColor(uint32_t color) {
  // Masked before it is stored, so color() and the signal carry no top byte.
  color_ = color & 0xFFFFFF;
  QPixmap swatch(swatchSize_);
  swatch.fill(ColorOfRef(color_));
  setIcon(QIcon(swatch));
  setIconSize(swatchSize_);
}

void TColorBox::choose() {
  const QColor initial = ColorOfRef(color_);
  const QColor c = chooser() ? chooser()(initial, this, title_)
                             : (title_.isEmpty() ? QColorDialog::getColor(initial, this)
                                                 : QColorDialog::getColor(initial, this, title_));
  // Cancelling leaves the swatch alone and sends no signal.
  if (!c.isValid()) return;
  setColor(RefOfColor(c));
  emit colorChanged(color_);
}

}  // namespace wl
