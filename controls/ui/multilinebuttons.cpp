/*
 * Draws button and check box captions separately from the style's own drawing, so that they can
 * break lines and take any of nine alignments. Both paint methods take the caption out of the
 * style option, let the style draw the rest, then place the text with flags built from the
 * alignment and the multi-line setting. The size hints measure the caption with those same flags.
 * The check box also resizes itself through AdjustSize when its text, font, line mode or auto-size
 * setting changes and when it is shown.
 */
#include "controls/ui/multilinebuttons.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <algorithm>
#include <cmath>

namespace wl {

namespace {

// The box and its gap beside the caption, in inches.
constexpr double CheckBoxInches = 0.2083333;

// Without multi-line, Qt::TextSingleLine makes Qt treat the line breaks as spaces.
int textFlags(TrfTextAlign align, bool multiLine) {
  return int(TextAlignFlags(align)) | Qt::TextShowMnemonic | (multiLine ? 0 : Qt::TextSingleLine);
}

QSize captionSize(const QWidget& w, const QString& caption, TrfTextAlign align, bool multiLine) {
  return w.fontMetrics().boundingRect(QRect(), textFlags(align, multiLine), MultiLineCaption(caption)).size();
}

}  // namespace

Qt::Alignment TextAlignFlags(TrfTextAlign align) {
  static constexpr Qt::Alignment horizontal[] = {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight};
  static constexpr Qt::Alignment vertical[] = {Qt::AlignTop, Qt::AlignVCenter, Qt::AlignBottom};
  // Each horizontal place spans three consecutive enum values, ordered top, middle, bottom.
  // talCenterBottom is 5, so 5 / 3 = 1 picks the centre and 5 % 3 = 2 the bottom. The clamp keeps
  // both table indexes in range.
  const int a = std::clamp(int(align), 0, 8);
  return horizontal[a / 3] | vertical[a % 3];
}

QString MultiLineCaption(const QString& caption) {
  QString text = caption;
  // The pair goes first; replacing single carriage returns before it would turn one "\r\n" into
  // two breaks.
  text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
  return text;
}

// ---- TrfBitBtn -------------------------------------------------------------------

TrfBitBtn::TrfBitBtn(const QString& caption, QWidget* parent) : QPushButton(caption, parent) {}

void TrfBitBtn::SetMultiLine(bool on) {
  multiLine_ = on;
  updateGeometry();
  update();
}

void TrfBitBtn::SetTextAlign(TrfTextAlign align) {
  textAlign_ = align;
  update();
}

QSize TrfBitBtn::sizeHint() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  const QSize caption = captionSize(*this, text(), textAlign_, multiLine_);
  return style()->sizeFromContents(QStyle::CT_PushButton, &option, caption, this);
}

void TrfBitBtn::paintEvent(QPaintEvent*) {
  // The style draws the button without its caption; the caption follows
  // with its own alignment and line breaks.
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = MultiLineCaption(option.text);
  // Cleared before the style draws, or the caption would appear twice.
  option.text.clear();
  painter.drawControl(QStyle::CE_PushButton, option);
  QRect area = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
  // A pressed or checked button moves its caption by the style's shift, in step with the drawn
  // frame.
  if (isDown() || isChecked())
    area.translate(style()->pixelMetric(QStyle::PM_ButtonShiftHorizontal, &option, this),
                   style()->pixelMetric(QStyle::PM_ButtonShiftVertical, &option, this));
  style()->drawItemText(&painter, area, textFlags(textAlign_, multiLine_), option.palette, isEnabled(), caption,
                        QPalette::ButtonText);
}

// ---- TrfCheckBox -----------------------------------------------------------------

TrfCheckBox::TrfCheckBox(const QString& caption, QWidget* parent) : QCheckBox(caption, parent) { AdjustSize(); }

void TrfCheckBox::SetMultiLine(bool on) {
  multiLine_ = on;
  updateGeometry();
  AdjustSize();
  update();
}

void TrfCheckBox::SetTextAlign(TrfTextAlign align) {
  textAlign_ = align;
  update();
}

void TrfCheckBox::SetAutoSize(bool on) {
  autoSize_ = on;
  AdjustSize();
}

// The layout direction is itself the setting: CaptionLeft reads it back and no separate flag is
// kept.
void TrfCheckBox::SetCaptionLeft(bool on) {
  setLayoutDirection(on ? Qt::RightToLeft : Qt::LeftToRight);
  update();
}

// The base setText is not virtual, so a call made through a QCheckBox pointer does not reach this
// resizing.
void TrfCheckBox::setText(const QString& caption) {
  QCheckBox::setText(caption);
  AdjustSize();
}

int TrfCheckBox::captionWidth() const {
  // The widest line as drawn: a mnemonic's ampersand takes no room.
  QString shown = text();
  // Doubled ampersands are parked as a control character while the single ones are removed, then
  // come back as one. "R&&D &Plan" is measured as "R&D Plan".
  shown.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
  shown.remove(QLatin1Char('&'));
  shown.replace(QLatin1Char('\x01'), QLatin1Char('&'));
  const QStringList lines =
      multiLine_ ? MultiLineCaption(shown).split(QLatin1Char('\n')) : QStringList{MultiLineCaption(shown).replace(QLatin1Char('\n'), QLatin1Char(' '))};
  int width = 0;
  for (const QString& line : lines) width = std::max(width, fontMetrics().horizontalAdvance(line));
  return width;
}

void TrfCheckBox::AdjustSize() {
  if (!autoSize_) return;
  // Rounded to whole pixels: at 120 pixels per inch the box adds 25.
  const int width = captionWidth() + int(std::nearbyint(logicalDpiX() * CheckBoxInches));
  QRect r = geometry();
  // setWidth moves the right edge, so it is noted first and put back. A control at x 10, 50 wide,
  // ends at 59; shrunk to 30 it starts at 30 and still ends at 59.
  if (CaptionLeft()) {
    const int right = r.right();
    r.setWidth(width);
    r.moveRight(right);
  } else {
    r.setWidth(width);
  }
  setGeometry(r);
}

QSize TrfCheckBox::sizeHint() const {
  QStyleOptionButton option;
  initStyleOption(&option);
  const QSize text = captionSize(*this, QCheckBox::text(), textAlign_, multiLine_);
  return style()->sizeFromContents(QStyle::CT_CheckBox, &option, text, this);
}

void TrfCheckBox::paintEvent(QPaintEvent*) {
  QStylePainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  const QString caption = MultiLineCaption(option.text);
  option.text.clear();
  painter.drawPrimitive(QStyle::PE_IndicatorCheckBox,
                        [&] {
                          QStyleOptionButton box = option;
                          box.rect = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
                          return box;
                        }());
  // The caption takes the control beside the box, aligned as asked (the
  // horizontal alignment mirrored with a caption on the left).
  QRect area = option.rect;
  const QRect box = style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, this);
  const int gap = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, &option, this);
  if (CaptionLeft())
    area.setRight(box.left() - gap);
  else
    area.setLeft(box.right() + 1 + gap);
  const int flags = int(QStyle::visualAlignment(layoutDirection(), TextAlignFlags(textAlign_))) |
                    Qt::TextShowMnemonic | (multiLine_ ? 0 : Qt::TextSingleLine);
  style()->drawItemText(&painter, area, flags, option.palette, isEnabled(), caption, QPalette::WindowText);
  if (hasFocus()) {
    QStyleOptionFocusRect focus;
    focus.initFrom(this);
    // The focus frame is one pixel wider than the text on either side, but cut to the control's
    // own area.
    focus.rect = painter.boundingRect(area, flags, caption).adjusted(-1, 0, 1, 0) & rect();
    painter.drawPrimitive(QStyle::PE_FrameFocusRect, focus);
  }
}

void TrfCheckBox::changeEvent(QEvent* event) {
  QCheckBox::changeEvent(event);
  if (event->type() == QEvent::FontChange) AdjustSize();
}

void TrfCheckBox::showEvent(QShowEvent* event) {
  QCheckBox::showEvent(event);
  // Fits the width again on each show, with the font and resolution then in force.
  AdjustSize();
}

// The whole control takes the click, including the empty space beside a short caption.
bool TrfCheckBox::hitButton(const QPoint& pos) const { return rect().contains(pos); }

}  // namespace wl
